// Runs a prgpack binary the way a user's shell would, with the limits and
// the identity a failure test needs, and records what it left behind.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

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
};

struct Outcome {
  int status = -1;  // exit status, -1 when killed by a signal
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

inline Outcome run(const Invocation& call) {
  TempDir capture;
  ::chmod(capture.path().c_str(), 0777);
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  std::vector<std::string> owned = {call.binary};
  owned.insert(owned.end(), call.args.begin(), call.args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string tmp_env = "TMPDIR=" + call.temp_dir;
  std::string home_env = "HOME=" + call.temp_dir;
  std::string path_env = "PATH=/usr/bin:/bin";
  char* envp[] = {tmp_env.data(), home_env.data(), path_env.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (call.as_other_user && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(OTHER_GID) != 0 || ::setuid(OTHER_UID) != 0) {
        ::_exit(CANNOT_DROP_PRIVILEGES);
      }
    }
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || null_fd < 0 || ::chdir(call.cwd.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // No core files from a crash: the status tells it.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (call.address_space != RLIM_INFINITY) {
      const rlimit limit{call.address_space, call.address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome result;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  const auto out = read_file(out_path);
  const auto err = read_file(err_path);
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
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
