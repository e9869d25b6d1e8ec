// How the two programs end: a failure is printed as the tools print it and
// ends the run with exit status 1. Only the programs' own code (src/cli)
// ends the process; everything below it returns an Error.
#pragma once

#include <string_view>

#include "common/format.h"
#include "common/result.h"

namespace prgpack::cli {

// Everything the programs print goes through these (platform::write_text),
// so that a Windows console shows every name as it is.

// printf to standard output.
void print(const char* format, ...) PRGPACK_PRINTF_FORMAT(1, 2);

// `text` to standard output, as it is.
void print_text(std::string_view text);

// "Warning: ", the formatted text and a line break on standard error, with
// standard output flushed first so that the two keep their order on a
// terminal. The run goes on.
void warn(const char* format, ...) PRGPACK_PRINTF_FORMAT(1, 2);

// Writes a line break, "ERROR: ", the formatted message and two line breaks
// to standard error, then ends the process with exit status 1.
[[noreturn]] void fatal(const char* format, ...) PRGPACK_PRINTF_FORMAT(1, 2);

// fatal with the Error's message.
[[noreturn]] void fail(const Error& error);

// The value of `result`, or the end of the run with its Error.
template <typename T>
T take(Result<T>&& result) {
  if (!result) fail(result.error());
  return std::move(result).value();
}
inline void take(Status&& status) {
  if (!status) fail(status.error());
}

// Flushes standard output and ends the run when anything written to it was
// lost (a full disk, a closed terminal), so that lost output never passes
// for success.
void flush_output();

// Makes the runtime's last resort on memory exhaustion end the run like any
// other failure: when memory is so short that not even the exception for it
// can be made, the runtime terminates with no exception; that, and an
// uncaught std::bad_alloc, end through fatal with "Not enough memory".
// Call it first thing in main.
void end_on_memory_exhaustion();

}  // namespace prgpack::cli
