// Console conventions shared by the command-line programs.
#pragma once

namespace prgpack {

// Writes a line break, "ERROR: ", the formatted message and two line breaks
// to standard error, then ends the process with exit status 1.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace prgpack
