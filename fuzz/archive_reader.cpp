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

#include "archive/read.h"
#include "check.h"
#include "core/archive.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace {

using prgpack::fuzz::check;

void read_image(std::span<const std::uint8_t> image) {
  using namespace prgpack;
  const Result<archive::ArchiveContents> read = archive::read_archive(image);
  if (!read) {
    // One line, safe for a terminal: a name it quotes shows its control
    // bytes as escapes.
    for (const char c : read.error().message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  const archive::ArchiveContents& contents = *read;
  check(!contents.programs.empty() && contents.programs.size() <= 256);
  for (const archive::ArchiveProgram& archived : contents.programs) {
    const ProgramEntry& program = archived.program;
    check(program.size >= 0 && static_cast<std::size_t>(program.size) == program.data.size());
    check(program.comment < program.data.size());
    check(std::find(program.data.begin() + static_cast<std::ptrdiff_t>(program.comment), program.data.end(), 0) !=
          program.data.end());
    check(program.name[8] == '\0');
    if (archived.comment_stored) check(archived.stored_comment == program.comment_text());
    // What prgunpack would write reads back as the same program.
    const Result<ProgramEntry> again =
        tigl::read_program_file(tigl::program_file_bytes(program, core::PROGRAM_FILE_COMMENT));
    check(again.ok() && again->data == program.data && again->comment == program.comment);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack;
  const std::span<const std::uint8_t> file(data, size);
  const Result<std::vector<std::uint8_t>> image = tigl::read_string_file(file);
  if (image) {
    check(image->size() + 93 <= size);
    read_image(*image);
  }
  // The image's place in a string file: behind the 88-byte header, before
  // the 3 tail bytes and the checksum.
  if (size >= 93) {
    const std::vector<std::uint8_t> raw(data + 88, data + size - 5);
    if (!image || raw != *image) read_image(raw);
  }
  return 0;
}
