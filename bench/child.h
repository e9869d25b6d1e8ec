// A child process of the benchmark, timed from fork to exit.
#pragma once

#include <string>
#include <vector>

namespace prgpack::bench {

// Runs `args` (args[0] looked up on PATH when it holds no slash) with
// standard output sent to `stdout_path` and standard error to /dev/null.
// `ms` receives its wall time from fork to exit, `peak_kb` the peak resident
// set that wait4 reports for it, `cpu_ms` (when given) the processor time it
// used, user and system, on all its threads. False when it did not exit with
// status 0 (or was killed after `cap_seconds`, when that is not 0).
bool run_once(const std::vector<std::string>& args, const std::string& stdout_path, unsigned cap_seconds,
              double& ms, long& peak_kb, double* cpu_ms = nullptr);

}  // namespace prgpack::bench
