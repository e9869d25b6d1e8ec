#include "common/format.h"

#include <cstdarg>
#include <cstdio>

namespace prgpack {

std::string vformat(const char* pattern, va_list args) {
  // Most texts fit the buffer; a longer one is formatted again into a
  // string of its measured length.
  char text[256];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(text, sizeof text, pattern, copy);
  va_end(copy);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof text) return std::string(text, static_cast<std::size_t>(length));
  std::string long_text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(long_text.data(), long_text.size() + 1, pattern, args);
  return long_text;
}

std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  try {
    std::string text = vformat(pattern, args);
    va_end(args);
    return text;
  } catch (...) {
    va_end(args);
    throw;
  }
}

}  // namespace prgpack
