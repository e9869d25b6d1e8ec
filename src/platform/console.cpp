#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace prgpack {

void fatal(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("\nERROR: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs("\n\n", stderr);
  std::exit(1);
}

std::string terminal_text(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

void flush_standard_output() {
  // A write that failed earlier, when the buffer filled, leaves only the
  // error flag; a failing flush also tells why.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  if (std::fflush(stdout) == 0 && !failed_before) return;
  const int reason = errno;
  if (reason != 0) fatal("Can't write to standard output: `%s'", std::strerror(reason));
  fatal("Can't write to standard output");
}

namespace {

[[noreturn]] void on_terminate() {
  const std::exception_ptr current = std::current_exception();
  if (!current) fatal("%s", MSG_NO_MEMORY);
  try {
    std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    fatal("%s", MSG_NO_MEMORY);
  } catch (...) {
  }
  std::abort();
}

}  // namespace

void end_on_memory_exhaustion() { std::set_terminate(on_terminate); }

#ifndef _WIN32
// A POSIX terminal takes the bytes as they are.
void prepare_console() {}
void restore_console() {}
#endif

}  // namespace prgpack
