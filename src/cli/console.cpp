#include "cli/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "platform/console.h"

namespace prgpack::cli {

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
