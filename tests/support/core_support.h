// The core's packer fed as the tests feed it: a program file's bytes at a
// time, without a file name and without the lines prgpack prints.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/inputs.h"

namespace prgpack::core {

inline Result<AddedInput> add_program_file(Packer& packer, std::span<const std::uint8_t> file) {
  Result<InputFile> input = read_program_file_input(file);
  if (!input) return std::move(input).error();
  std::vector<InputLine> lines;
  return add_input(packer, std::move(input).value(), {}, lines);
}

}  // namespace prgpack::core
