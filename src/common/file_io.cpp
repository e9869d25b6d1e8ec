/*
 * Turns what fstat or stat reports into a device and inode pair; when the call fails, the returned
 * identity is unknown and matches nothing.
 */
#include "common/file_io.h"

#include <sys/stat.h>

namespace prgpack {

namespace {

FileIdentity identity_from(const struct stat& info) {
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

FileIdentity identity_of_open_file(std::FILE* file) {
  struct stat info {};
  // Null is tested first, since fileno needs a real stream.
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0) return {};
  return identity_from(info);
}

FileIdentity identity_of_path(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return {};
  return identity_from(info);
}

}  // namespace prgpack
