// The console: what the programs' output needs of the system.
#pragma once

#include "common/result.h"

namespace prgpack::platform {

// Flushes standard output. An Error when anything written to it was lost (a
// full disk, a closed terminal): "Can't write to standard output: `...'"
// with the system's reason, or without one when the system kept none.
Status flush_standard_output();

// Sets the console up for the program's output; call it first thing in
// main. On Windows, a console shows the output as UTF-8 (file names are
// UTF-8 inside the tool) until the process ends, when the console gets its
// own code page back; line ends are CR LF there, as the C runtime writes
// standard output and error in text mode, while a lone carriage return (the
// progress line) stays as it is. Elsewhere nothing needs setting up.
void prepare_console();

// Gives a console its code page back (on Windows; elsewhere it does
// nothing). prepare_console arranges for it at exit; an interrupted run
// calls it before it ends.
void restore_console();

}  // namespace prgpack::platform
