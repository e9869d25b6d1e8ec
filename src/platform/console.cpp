#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/format.h"
#include "platform/file_io.h"

namespace prgpack::platform {

namespace {

Error lost_output(int reason, const std::string& reason_text) {
  return Error{ErrorCode::system, format("Can't write to standard output: `%s'", reason_text.c_str()),
               Error::NO_PROGRAM, reason};
}

}  // namespace

Status flush_standard_output() {
  // A write that failed earlier, when the buffer filled, leaves only the
  // error flag; a failing flush also tells why.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  if (std::fflush(stdout) == 0 && !failed_before) {
    const int lost = lost_console_write();
    if (lost != 0) return lost_output(lost, system_error_text(lost));
    return {};
  }
  const int reason = errno;
  if (reason != 0) return lost_output(reason, std::strerror(reason));
  return Error{ErrorCode::system, "Can't write to standard output"};
}

}  // namespace prgpack::platform
