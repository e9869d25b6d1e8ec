#include "platform/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace prgpack {

namespace {

FileIdentity identity_from(const struct stat& info) {
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

const char PATH_SEPARATOR = '/';
const int SYSTEM_ERROR_FILE_TOO_BIG = EFBIG;
const int SYSTEM_ERROR_NO_MEMORY = ENOMEM;

int last_system_error() { return errno; }

void set_last_system_error(int error) { errno = error; }

std::string system_error_text(int error) { return std::strerror(error); }

FileHandle open_for_reading(const char* path) { return FileHandle(std::fopen(path, "rb")); }

int create_directories(const std::string& path) {
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  return failed.value();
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

}  // namespace prgpack
