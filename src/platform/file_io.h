// File helpers shared by the command-line programs: what they need of the
// operating system to read files and to tell them apart, in one interface
// for POSIX systems (file_io.cpp) and Windows (file_io_windows.cpp). Paths
// are UTF-8 strings on every system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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

// Opens the file `path` for reading in binary mode. Null when it cannot be
// opened, with last_system_error() telling why.
FileHandle open_for_reading(const char* path);

// Creates the directory `path` and every missing directory above it.
// Returns 0, or the system's error code.
int create_directories(const std::string& path);

// The separator the system shows between a directory and a name.
extern const char PATH_SEPARATOR;

// `name` inside `directory`, as the user would type it: "dir/name" ("dir\name"
// on Windows); a directory that already ends in a separator (or, on Windows,
// a drive's colon) gets none added.
std::string join_path(const std::string& directory, const std::string& name);

// Errors as the system numbers them: errno values on POSIX systems, the
// GetLastError() codes on Windows. Each function that fails with "the
// system's error code" gives one of these.
int last_system_error();
void set_last_system_error(int error);
// The system's own text for an error code, on one line ("No such file or
// directory"; "The system cannot find the file specified." on Windows).
std::string system_error_text(int error);
// The codes of two conditions the tool itself detects.
extern const int SYSTEM_ERROR_FILE_TOO_BIG;
extern const int SYSTEM_ERROR_NO_MEMORY;

// The file that is open as `file`; unknown if the system cannot tell.
FileIdentity identity_of_open_file(std::FILE* file);

// The file `path` names, symbolic links followed; unknown when it does not
// exist (a dangling link included).
FileIdentity identity_of_path(const char* path);

}  // namespace prgpack
