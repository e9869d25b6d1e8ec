// File helpers shared by the command-line programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace prgpack {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A stdio file that is closed when its handle goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Which file a name or an open file stands for. Two names are the same file
// when both are known and device and inode agree, hard and symbolic links
// included.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// The file that is open as `file`; unknown if the system cannot tell.
FileIdentity identity_of_open_file(std::FILE* file);

// The file `path` names, symbolic links followed; unknown when it does not
// exist (a dangling link included).
FileIdentity identity_of_path(const char* path);

}  // namespace prgpack
