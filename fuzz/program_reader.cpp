// The program file reader over arbitrary file bytes. A refusal with a
// message is a handled input; a crash, a sanitizer report or an accepted
// program that breaks the reader's promises is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "check.h"
#include "tigl/program_file.h"

using prgpack::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack;
  const std::span<const std::uint8_t> file(data, size);
  const Result<ProgramEntry> read = tigl::read_program_file(file);
  if (!read) {
    check(read.error().message.find('\n') == std::string::npos);  // messages are one line
    return 0;
  }
  const ProgramEntry& entry = *read;
  // What the archive layer relies on for an accepted program.
  check(entry.size >= 0 && static_cast<std::size_t>(entry.size) == entry.data.size());
  check(entry.data.size() <= tigl::MAX_PROGRAM_SIZE);
  check(size >= tigl::TIGL_MIN_FILE_SIZE + entry.data.size());
  check(std::equal(entry.data.begin(), entry.data.end(), data + tigl::TIGL_HEADER_SIZE));
  check(entry.comment < entry.data.size());
  check(std::find(entry.data.begin() + static_cast<std::ptrdiff_t>(entry.comment), entry.data.end(), 0) !=
        entry.data.end());
  check(entry.name[tigl::TIGL_NAME_SIZE] == '\0');
  const std::size_t checksum_at = tigl::TIGL_HEADER_SIZE + entry.data.size();
  check(tigl::byte_sum16(entry.data) == (data[checksum_at] | data[checksum_at + 1] << 8));
  return 0;
}
