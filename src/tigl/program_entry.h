// One program variable as a program file holds it: the record the reader
// makes, the packer collects and the archive stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace prgpack {

// One loaded input program.
struct ProgramEntry {
  // The variable's data exactly as stored in the file, starting with its
  // 2-byte length word and ending before the file checksum.
  std::vector<std::uint8_t> data;
  // Offset in `data` of the program's comment, a NUL-terminated string that
  // lies wholly inside `data`.
  std::size_t comment = 0;
  // The 8-byte calculator variable name and a NUL.
  std::array<char, 9> name{};
  // Length of `data` in bytes.
  std::int32_t size = 0;

  std::string_view comment_text() const {
    return std::string_view(reinterpret_cast<const char*>(data.data()) + comment);
  }
  std::string_view name_text() const { return std::string_view(name.data()); }
};

}  // namespace prgpack
