// Runs a prgpack binary the way a user's shell would, with the limits and
// the identity a failure test needs, and records what it left behind.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

// PRGPACK_UNDER_ASAN in a build with AddressSanitizer, which reserves
// terabytes of address space and handles the fault signals itself.
#if defined(__SANITIZE_ADDRESS__)
#define PRGPACK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRGPACK_UNDER_ASAN 1
#endif
#endif

namespace prgpack::test {

// The unprivileged account runs use when the tests run as root, where
// permission bits would not stop anything.
inline constexpr uid_t OTHER_UID = 65534;
inline constexpr gid_t OTHER_GID = 65534;

// Exit status of the child when it could not become the other user.
inline constexpr int CANNOT_DROP_PRIVILEGES = 125;

struct Invocation {
  std::string binary;
  std::vector<std::string> args;
  std::string cwd;
  std::string temp_dir;          // TMPDIR and HOME of the run
  bool as_other_user = false;    // only takes effect when running as root
  rlim_t address_space = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;  // writes beyond it fail as on a full disk
  int stdout_fd = -1;                // standard output, when not the capture pipe
};

struct Outcome {
  int status = -1;  // exit status, -1 when killed by a signal
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

// Argument vector and environment of a run: TMPDIR and HOME point at the
// run's own directory.
struct ChildCommand {
  std::vector<std::string> owned;
  std::vector<char*> argv;
  std::string tmp_env;
  std::string home_env;
  std::string path_env = "PATH=/usr/bin:/bin";
  char* envp[4] = {};

  explicit ChildCommand(const Invocation& call)
      : tmp_env("TMPDIR=" + call.temp_dir), home_env("HOME=" + call.temp_dir) {
    owned = {call.binary};
    owned.insert(owned.end(), call.args.begin(), call.args.end());
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    envp[0] = tmp_env.data();
    envp[1] = home_env.data();
    envp[2] = path_env.data();
  }
};

// In the child: identity, standard streams, directory and limits of the
// run, then the exec.
[[noreturn]] inline void become(const Invocation& call, ChildCommand& command, const CapturePipes& pipes) {
  if (call.as_other_user && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(OTHER_GID) != 0 || ::setuid(OTHER_UID) != 0) {
      ::_exit(CANNOT_DROP_PRIVILEGES);
    }
  }
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd < 0 || ::chdir(call.cwd.c_str()) != 0) ::_exit(127);
  ::dup2(null_fd, 0);
  pipes.attach_in_child(call.stdout_fd);
  start_as_from_a_shell();
  // No core files from a crash: the status tells it.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (call.address_space != RLIM_INFINITY) {
    const rlimit limit{call.address_space, call.address_space};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  if (call.file_size != RLIM_INFINITY) {
    const rlimit limit{call.file_size, call.file_size};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::execve(command.argv[0], command.argv.data(), command.envp);
  ::_exit(127);
}

inline Outcome outcome_of(int status) {
  Outcome result;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

inline Outcome run(const Invocation& call) {
  ChildCommand command(call);
  CapturePipes pipes;
  if (!pipes.open()) return {};
  const pid_t pid = ::fork();
  if (pid == 0) become(call, command, pipes);
  std::string out;
  std::string err;
  pipes.drain(out, err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome result = outcome_of(status);
  result.out = out;
  result.err = err;
  return result;
}

// Exit status of the child when it cannot be traced here.
inline constexpr int CANNOT_TRACE = 126;

// How an interrupted run went: whether the stop was reached, and its end.
struct Interrupted {
  bool reached = false;
  bool traceable = true;
  Outcome outcome;
};

// Runs `call` under ptrace until it enters the system call `syscall_number`
// for the `nth` time, does `action` (given the process id) while the program
// stands there, and lets it go; the call itself then runs. No timing is
// involved.
inline Interrupted run_stopped_at(const Invocation& call, long syscall_number, int nth,
                                  const std::function<void(pid_t)>& action) {
  ChildCommand command(call);
  CapturePipes pipes;
  Interrupted result;
  if (!pipes.open()) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(CANNOT_TRACE);
    ::raise(SIGSTOP);
    become(call, command, pipes);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) {
    result.traceable = !(WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_TRACE);
  } else {
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    int seen = 0;
    int pass_on = 0;  // a signal the program received meanwhile
    while (true) {
      ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_on)));
      pass_on = 0;
      if (::waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) break;
      const int stop = WSTOPSIG(status);
      if (stop == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        const long got = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
        if (got > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY &&
            static_cast<long>(info.entry.nr) == syscall_number && ++seen == nth) {
          action(pid);
          ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
          result.reached = true;
          ::waitpid(pid, &status, 0);
          break;
        }
      } else if (stop != SIGTRAP && stop != SIGSTOP) {
        pass_on = stop;
      }
    }
  }
  std::string out;
  std::string err;
  pipes.drain(out, err);
  result.outcome = outcome_of(status);
  result.outcome.out = out;
  result.outcome.err = err;
  return result;
}

// run_stopped_at, sending `signal_number` there: the signal arrives before
// the next instruction of the program, so at the entry of the fsync that
// flushes a temporary file, it comes while that file exists and before it
// can be renamed, every time.
inline Interrupted run_interrupted(const Invocation& call, long syscall_number, int nth, int signal_number) {
  return run_stopped_at(call, syscall_number, nth, [signal_number](pid_t pid) { ::kill(pid, signal_number); });
}

// Everything below a directory: for each relative path, its kind and mode
// and its bytes or link target. Two equal snapshots mean nothing was
// created, removed or changed.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  Snapshot result;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    struct stat info {};
    ::lstat(path.c_str(), &info);
    std::string value = std::to_string(info.st_mode) + ":";
    if (S_ISLNK(info.st_mode)) {
      value += fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode) && (info.st_mode & S_IRUSR)) {
      const auto bytes = read_file(path.string());
      value.append(bytes.begin(), bytes.end());
    }
    result[path.lexically_relative(root).string()] = value;
  }
  return result;
}

}  // namespace prgpack::test
