// What the tool needs of the operating system to read files and to tell
// them apart, in one interface for POSIX systems (file_io.cpp) and Windows
// (file_io_windows.cpp). Paths are UTF-8 strings on every system. Every
// failure of the system is an Error with ErrorCode::system, the system's
// number and its own text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace prgpack::platform {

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

// Errors as the system numbers them: errno values on POSIX systems, the
// GetLastError() codes on Windows.
int last_system_error();
// The system's own text for an error number, on one line ("No such file or
// directory"; "The system cannot find the file specified." on Windows).
std::string system_error_text(int error);
// The Error for a system error number.
Error system_error(int error);
// Success for 0, else system_error.
inline Status system_status(int error) {
  if (error == 0) return {};
  return system_error(error);
}

// Opens the file `path` for reading in binary mode. On Windows a name with
// a wildcard that matches no file (a pattern kept as typed) fails as Windows
// fails for such a pattern, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND,
// not as an invalid name.
Result<FileHandle> open_for_reading(const char* path);

// Appends at most `count` bytes of `file` to `bytes`, growing the buffer only
// as bytes arrive, so that a size field which promises more than the file
// holds never costs more memory than the file itself. A short count at the
// end of the file is no error.
Status read_at_most(std::FILE* file, std::uint64_t count, std::vector<std::uint8_t>& bytes);

// Creates the directory `path` and every missing directory above it.
Status create_directories(const std::string& path);

// The separator the system shows between a directory and a name.
extern const char PATH_SEPARATOR;

// `name` inside `directory`, as the user would type it: "dir/name" ("dir\name"
// on Windows); a directory that already ends in a separator (or, on Windows,
// a drive's colon) gets none added.
std::string join_path(const std::string& directory, const std::string& name);

// A path as the directory that holds its last component and that component:
// "dir/sub/x.92g" gives "dir/sub" and "x.92g", "x.92g" gives "." and
// "x.92g", "/x" gives "/" and "x" (on Windows "\\", "/" and a drive's
// colon separate as well: "C:x" gives "C:" and "x").
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts split_path(const std::string& path);

// The file that is open as `file`; unknown if the system cannot tell.
FileIdentity identity_of_open_file(std::FILE* file);

// The file `path` names, symbolic links followed; unknown when it does not
// exist (a dangling link included).
FileIdentity identity_of_path(const char* path);

// What a name stands for now, symbolic links followed, as a program that is
// about to replace it sees it.
struct ExistingFile {
  enum class Kind {
    none,     // nothing (or nothing the system can tell about)
    other,    // not a regular file: a directory, a device, a pipe
    regular,  // a regular file; `start` holds its first bytes
  };
  Kind kind = Kind::none;
  FileIdentity identity;           // which file it is (unknown for none)
  std::uint64_t size = 0;          // of a regular file
  std::vector<std::uint8_t> start;  // at most the count asked for
};

// What `path` is, and for a regular file its first `count` bytes (fewer when
// the file is shorter). An Error only when a regular file is there that
// cannot be opened or read.
Result<ExistingFile> existing_file(const char* path, std::size_t count);

}  // namespace prgpack::platform
