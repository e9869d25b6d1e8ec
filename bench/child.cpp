/*
 * Starts one command as a child process and measures it. The child redirects its output, sets the
 * optional alarm and becomes the command through exec, while the parent blocks in wait4, which
 * returns the exit status and resource usage of that child together. The clock starts before fork,
 * so process creation is part of the time.
 */
#include "child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace prgpack::bench {

bool run_once(const std::vector<std::string>& args, const std::string& stdout_path, unsigned cap_seconds,
              double& ms, long& peak_kb, double* cpu_ms) {
  std::fflush(stdout);  // or the child would write the table's pending lines again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::FILE* out = std::freopen(stdout_path.c_str(), "wb", stdout);
    std::FILE* err = std::freopen("/dev/null", "wb", stderr);
    if (out == nullptr || err == nullptr) _exit(127);
    if (cap_seconds > 0) alarm(cap_seconds);  // survives exec; SIGALRM ends the child
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec failed. _exit leaves the stdio buffers and exit handlers copied from
    // the parent alone, and status 127 makes the parent return false.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return false;
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  peak_kb = usage.ru_maxrss;
  if (cpu_ms != nullptr) {
    const auto milliseconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    *cpu_ms = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace prgpack::bench
