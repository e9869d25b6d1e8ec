#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/format.h"

namespace prgpack::platform {

Status flush_standard_output() {
  // A write that failed earlier, when the buffer filled, leaves only the
  // error flag; a failing flush also tells why.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  if (std::fflush(stdout) == 0 && !failed_before) return {};
  const int reason = errno;
  if (reason != 0) {
    return Error{ErrorCode::system, format("Can't write to standard output: `%s'", std::strerror(reason)),
                 Error::NO_PROGRAM, reason};
  }
  return Error{ErrorCode::system, "Can't write to standard output"};
}

#ifndef _WIN32
// A POSIX terminal takes the bytes as they are.
void prepare_console() {}
void restore_console() {}
#endif

}  // namespace prgpack::platform
