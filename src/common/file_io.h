// File helpers shared by the command-line programs.
#pragma once

#include <cstdint>
#include <span>

namespace prgpack {

// Writes all bytes to the file descriptor, resuming after interrupted and
// partial writes. Returns false on a write error, with errno telling why.
bool write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace prgpack
