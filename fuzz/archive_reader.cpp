// The companion unpacker's archive reading over arbitrary files. The input
// is read as a string file; whether or not that succeeds, the bytes where
// its image would stand are also read as an archive, so that mutations reach
// the archive layout without first having to mend the file's checksum. A
// refusal with a message is a handled input; a crash, a sanitizer report or
// an accepted archive whose programs break the reader's promises is a
// finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "tigl/program_file.h"
#include "archive/read.h"
#include "core/file_names.h"

namespace {

using prgpack::fuzz::check;

void read_image(std::span<const std::uint8_t> image) {
  using namespace prgpack;
  unpack::ArchiveContents contents;
  const std::string error = unpack::read_archive(image, contents);
  if (!error.empty()) {
    // One line, safe for a terminal: a name it quotes shows its control
    // bytes as escapes.
    for (const char c : error) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  check(!contents.programs.empty() && contents.programs.size() <= 256);
  for (const unpack::ArchiveProgram& archived : contents.programs) {
    const ProgramEntry& program = archived.program;
    check(program.size >= 0 && static_cast<std::size_t>(program.size) == program.data.size());
    check(program.comment < program.data.size());
    check(std::find(program.data.begin() + static_cast<std::ptrdiff_t>(program.comment), program.data.end(), 0) !=
          program.data.end());
    check(program.name[8] == '\0');
    if (archived.comment_stored) check(archived.stored_comment == program.comment_text());
    // What prgunpack would write reads back as the same program.
    ProgramEntry again;
    check(input::parse_program(unpack::program_file_bytes(program), again).empty());
    check(again.data == program.data && again.comment == program.comment);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack;
  const std::span<const std::uint8_t> file(data, size);
  std::vector<std::uint8_t> image = {0xAA};
  const std::string error = unpack::read_string_file(file, image);
  if (error.empty()) {
    check(image.size() + 93 <= size);
    read_image(image);
  }
  // The image's place in a string file: behind the 88-byte header, before
  // the 3 tail bytes and the checksum.
  if (size >= 93) {
    const std::vector<std::uint8_t> raw(data + 88, data + size - 5);
    if (!error.empty() || raw != image) read_image(raw);
  }
  return 0;
}
