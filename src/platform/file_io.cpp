#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

namespace prgpack::platform {

namespace {

FileIdentity identity_from(const struct stat& info) {
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

const char PATH_SEPARATOR = '/';

int last_system_error() { return errno; }

std::string system_error_text(int error) { return std::strerror(error); }

Error system_error(int error) {
  return Error{ErrorCode::system, system_error_text(error), Error::NO_PROGRAM, error};
}

Result<FileHandle> open_for_reading(const char* path) {
  FileHandle file(std::fopen(path, "rb"));
  if (!file) return system_error(errno);
  return file;
}

Status create_directories(const std::string& path) {
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  return system_status(failed.value());
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + '/' + name;
}

PathParts split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

FileIdentity identity_of_open_file(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0) return {};
  return identity_from(info);
}

FileIdentity identity_of_path(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return {};
  return identity_from(info);
}

Result<ExistingFile> existing_file(const char* path, std::size_t count) {
  ExistingFile found;
  struct stat info {};
  if (::stat(path, &info) != 0) return found;
  found.kind = S_ISREG(info.st_mode) ? ExistingFile::Kind::regular : ExistingFile::Kind::other;
  found.identity = identity_from(info);
  if (found.kind != ExistingFile::Kind::regular) return found;
  found.size = static_cast<std::uint64_t>(info.st_size);
  if (found.size == 0 || count == 0) return found;
  // Never waits: a pipe put there meanwhile is opened without blocking, and
  // then seen for what it is.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    found.kind = ExistingFile::Kind::other;
    return found;
  }
  // What is read is the file opened, should the name have moved on.
  found.identity = identity_from(info);
  found.size = static_cast<std::uint64_t>(info.st_size);
  try {
    found.start.resize(count);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return no_memory_error();
  }
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, found.start.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return system_error(error);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  found.start.resize(got);
  return found;
}

}  // namespace prgpack::platform
