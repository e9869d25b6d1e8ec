#include "common/format.h"

#include <cstdarg>
#include <cstdio>

namespace prgpack {

std::string format(const char* pattern, ...) {
  // Most texts fit the buffer; a longer one is formatted again into a
  // string of its measured length.
  char text[256];
  va_list args;
  va_start(args, pattern);
  const int length = std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof text) return std::string(text, static_cast<std::size_t>(length));
  std::string long_text(static_cast<std::size_t>(length), '\0');
  va_start(args, pattern);
  std::vsnprintf(long_text.data(), long_text.size() + 1, pattern, args);
  va_end(args);
  return long_text;
}

}  // namespace prgpack
