/*
 * Ends a run with an error, flushing standard output first so that earlier output precedes the
 * message.
 */
#include "common/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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

}  // namespace prgpack
