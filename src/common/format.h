// printf-style formatting into a std::string, for the one-line messages and
// reports that are built before anything prints them.
#pragma once

#include <cstdarg>
#include <string>

// printf-style format checking. MinGW's C++ library prints through its own
// C99 printf (%zu, %lld), which GCC knows as gnu_printf; plain "printf"
// would mean the system's older one there.
#ifdef __MINGW32__
#define PRGPACK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define PRGPACK_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif

namespace prgpack {

// The text printf would print for `pattern` and the arguments, however long
// (a file name from the command line may be). Throws std::bad_alloc when
// the text cannot be held.
std::string format(const char* pattern, ...) PRGPACK_PRINTF_FORMAT(1, 2);

// The same with the arguments in a va_list, which it leaves for the caller
// to end.
std::string vformat(const char* pattern, va_list args) PRGPACK_PRINTF_FORMAT(1, 0);

}  // namespace prgpack
