#include "cli/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "common/format.h"
#include "platform/console.h"

namespace prgpack::cli {

namespace {

// The text printf would print: a message too long to be held is cut rather
// than lost.
std::string formatted(const char* pattern, va_list args) PRGPACK_PRINTF_FORMAT(1, 0);

std::string formatted(const char* pattern, va_list args) {
  va_list copy;
  va_copy(copy, args);
  try {
    std::string text = vformat(pattern, copy);
    va_end(copy);
    return text;
  } catch (const std::bad_alloc&) {
    va_end(copy);
    char text[1024];
    std::vsnprintf(text, sizeof text, pattern, args);
    return text;
  }
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  platform::write_text(platform::Stream::output, text);
}

void print_text(std::string_view text) { platform::write_text(platform::Stream::output, text); }

void warn(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  const std::string text = "Warning: " + formatted(format, args) + "\n";
  va_end(args);
  platform::write_text(platform::Stream::error, text);
}

void fatal(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  const std::string message = formatted(format, args);
  va_end(args);
  platform::write_text(platform::Stream::error, "\nERROR: ");
  platform::write_text(platform::Stream::error, message);
  platform::write_text(platform::Stream::error, "\n\n");
  std::exit(1);
}

void fail(const Error& error) { fatal("%s", error.message.c_str()); }

void flush_output() { take(platform::flush_standard_output()); }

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

}  // namespace prgpack::cli
