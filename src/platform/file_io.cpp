#include "platform/file_io.h"

#include <sys/stat.h>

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

}  // namespace prgpack::platform
