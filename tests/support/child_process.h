// What the black-box runners share: a child started as a shell starts it,
// and its standard output and error read through pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace prgpack::test {

// In the child before exec: every signal at its default disposition and
// none blocked, as a shell starts a command. Ignored signals would survive
// the exec and hide what the program does with them (SIGXFSZ under a
// file-size limit, the signals that must remove its temporary files).
inline void start_as_from_a_shell() {
  for (const int s : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Pipes for the child's standard output and error: unlike capture files,
// they are not limited by the file-size limit a test sets for the child.
struct CapturePipes {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  bool open() { return ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0; }

  // In the child: the write ends become its standard output (unless it
  // writes somewhere else, `out_fd` >= 0) and its standard error.
  void attach_in_child(int out_fd = -1) const {
    ::dup2(out_fd >= 0 ? out_fd : out[1], 1);
    ::dup2(err[1], 2);
  }

  // In the parent: reads both to their end, that is until the child and
  // everything it started are gone.
  void drain(std::string& out_text, std::string& err_text) {
    ::close(out[1]);
    ::close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&out_text, &err_text};
    int open_ends = 2;
    char buffer[65536];
    while (open_ends > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open_ends;
        }
      }
    }
  }
};

}  // namespace prgpack::test
