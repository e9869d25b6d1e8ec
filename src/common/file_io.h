// File helpers shared by the command-line programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

namespace prgpack {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A stdio file that is closed when its handle goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Writes all bytes to the file descriptor, resuming after interrupted and
// partial writes. Returns false on a write error, with errno telling why.
bool write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace prgpack
