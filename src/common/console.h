// Console conventions shared by the command-line programs.
#pragma once

namespace prgpack {

// What every program of the tool says when memory runs out.
inline constexpr const char* MSG_NO_MEMORY = "Not enough memory";

// Writes a line break, "ERROR: ", the formatted message and two line breaks
// to standard error, then ends the process with exit status 1.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes the runtime's last resort on memory exhaustion end the run like any
// other failure: when memory is so short that not even the exception for it
// can be made, the runtime terminates with no exception; that, and an
// uncaught std::bad_alloc, end through fatal with "Not enough memory".
// Call it first thing in main.
void end_on_memory_exhaustion();

}  // namespace prgpack
