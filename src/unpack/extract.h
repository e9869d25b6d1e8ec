// Writing unpacked programs back as TI-Graph Link program files: the file
// bytes and safe file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_entry.h"

namespace prgpack::unpack {

inline constexpr std::uint8_t PROGRAM_TYPE = 0x12;  // a TI-92 program variable
inline constexpr std::string_view PROGRAM_FILE_COMMENT = "Extracted by prgunpack";
inline constexpr std::string_view PROGRAM_FILE_SUFFIX = ".92p";

// The whole .92p file of one program: the single-variable header (folder
// main, program type), the variable data byte for byte and their checksum.
std::vector<std::uint8_t> program_file_bytes(const ProgramEntry& program);

enum class NameFix {
  none,
  unsafe,  // a separator, a control byte, empty, "." or ".."
  taken,   // another program of this run already has the name (case ignored)
};

struct FileName {
  std::string stem;  // the file is stem + ".92p"
  NameFix fix = NameFix::none;
};

// The file name for a program name. `taken` holds the lower-cased stems
// already given out in this run; the chosen one is added to it. A stem never
// contains a slash, so the file always lands in the target directory.
FileName choose_file_name(std::string_view name, std::vector<std::string>& taken);

}  // namespace prgpack::unpack
