// Console conventions shared by the command-line programs.
#pragma once

#include <string>
#include <string_view>

#include "common/format.h"
#include "common/result.h"  // MSG_NO_MEMORY

namespace prgpack {

// Writes a line break, "ERROR: ", the formatted message and two line breaks
// to standard error, then ends the process with exit status 1.
[[noreturn]] void fatal(const char* format, ...) PRGPACK_PRINTF_FORMAT(1, 2);

// Makes the runtime's last resort on memory exhaustion end the run like any
// other failure: when memory is so short that not even the exception for it
// can be made, the runtime terminates with no exception; that, and an
// uncaught std::bad_alloc, end through fatal with "Not enough memory".
// Call it first thing in main.
void end_on_memory_exhaustion();

// Text from the calculator (a program's name or comment) as it may be shown
// on a terminal: the control bytes 0x00 to 0x1F and 0x7F, which a terminal
// would obey (ESC sequences retitle the window or clear the screen), become
// visible escapes such as \x1B; every other byte stays as it is, the
// calculator's own characters from 0x80 up included.
std::string terminal_text(std::string_view text);

// Flushes standard output and ends the run through fatal when anything
// written to it was lost (a full disk, a closed terminal), so that lost
// output never passes for success.
void flush_standard_output();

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

}  // namespace prgpack
