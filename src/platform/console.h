// The console: what the programs' output needs of the system.
#pragma once

#include <string_view>

#include "common/result.h"

namespace prgpack::platform {

enum class Stream { output, error };

// Writes `text` (UTF-8) to standard output or standard error. On Windows,
// a stream that is a console gets the text as UTF-16 through WriteConsoleW,
// which shows every character as it is whatever the console's code page
// (the C runtime's printf sends the bytes through the code page and shows
// names that are not ASCII garbled), with each line break as CR LF; output
// that goes to a file or a pipe is the UTF-8 bytes through the C runtime's
// stream, in text mode, CR LF as well. Elsewhere the bytes go through the C
// library's stream. A lost write shows at the next flush_standard_output.
void write_text(Stream stream, std::string_view text);

// The system's error code of the first write to a console that failed, 0
// while none did (Windows: WriteConsoleW; elsewhere always 0, the C
// library's stream keeps the failure).
int lost_console_write();

// Flushes standard output. An Error when anything written to it was lost (a
// full disk, a closed terminal, a failed console write):
// "Can't write to standard output: `...'" with the system's reason, or
// without one when the system kept none.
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
