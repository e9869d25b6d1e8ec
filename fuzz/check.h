// The fuzz targets' own assertion: a broken promise is a finding, reported
// with its place and ended like a crash so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace prgpack::fuzz {

inline void check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: check failed\n", file, line);
  std::abort();
}

}  // namespace prgpack::fuzz
