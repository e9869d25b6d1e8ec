// Runs a built program (prgpack, prgunpack) in a directory and captures what
// it prints.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace prgpack::test {

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Variables set in the child's environment, beside what the test inherited.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `binary` with `args` in `cwd`. `file_size_limit` (bytes) makes
// writes beyond it fail as on a full disk; the child starts with SIGXFSZ at
// its default, as from a shell. Standard output goes to `stdout_path` (such
// as /dev/full) when one is given.
inline RunResult run_binary_in(const char* binary, const std::vector<std::string>& args, const std::string& cwd,
                               rlim_t file_size_limit = RLIM_INFINITY, const Environment& environment = {},
                               const std::string& stdout_path = "") {
  std::vector<std::string> owned = {binary};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  CapturePipes pipes;
  if (!pipes.open()) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = stdout_path.empty() ? -1 : ::open(stdout_path.c_str(), O_WRONLY);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if ((!stdout_path.empty() && out_fd < 0) || null_fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    pipes.attach_in_child(out_fd);
    start_as_from_a_shell();
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (file_size_limit != RLIM_INFINITY) {
      const rlimit rl{file_size_limit, file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  RunResult result;
  pipes.drain(result.out, result.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The built prgpack (PRGPACK_BIN), as run_binary_in runs any program.
inline RunResult run_prgpack(const std::vector<std::string>& args, const std::string& cwd,
                             rlim_t file_size_limit = RLIM_INFINITY, const Environment& environment = {},
                             const std::string& stdout_path = "") {
  return run_binary_in(PRGPACK_BIN, args, cwd, file_size_limit, environment, stdout_path);
}

}  // namespace prgpack::test
