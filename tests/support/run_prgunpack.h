// Runs of the two built programs, prgpack and prgunpack, as child processes
// (POSIX: the runner forks and execs).
#pragma once

#include <string>
#include <vector>

namespace prgpack::test {

// The packing tests' run_prgpack starts the binary named by PRGPACK_BIN;
// here that name is a variable, which a test sets to choose the binary.
inline const char* binary_under_test = nullptr;

}  // namespace prgpack::test

#ifndef _WIN32  // the runner forks and execs
#define PRGPACK_BIN binary_under_test
#include "run_tool.h"
#undef PRGPACK_BIN
#endif

namespace prgpack::test {

#ifndef _WIN32
inline RunResult run_binary(const char* binary, const std::vector<std::string>& args, const std::string& cwd,
                            rlim_t file_size_limit = RLIM_INFINITY, const std::string& stdout_path = "") {
  return run_binary_in(binary, args, cwd, file_size_limit, {}, stdout_path);
}

inline RunResult run_prgunpack(const std::vector<std::string>& args, const std::string& cwd,
                               rlim_t file_size_limit = RLIM_INFINITY, const std::string& stdout_path = "") {
  return run_binary(PRGUNPACK_BIN, args, cwd, file_size_limit, stdout_path);
}

#endif

}  // namespace prgpack::test
