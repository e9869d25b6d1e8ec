// Archive reading over arbitrary files, as every face reads them: the core's
// load_archive (what prgunpack, the C library and the page call), then the
// listing, the test report and each program's .92p file. The input is read
// as a string file; it is also framed as the image of a string file with a
// valid checksum, so that mutations reach the archive layout without first
// having to mend the file's checksum. A refusal with a message is a handled
// input; a crash, a sanitizer report or an accepted archive whose programs
// break the reader's promises is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "core/archive.h"
#include "core/report.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace {

using prgpack::fuzz::check;

// One line, safe for a terminal: a name it quotes shows its control bytes
// as escapes.
void check_message(const std::string& message) {
  for (const char c : message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

// Lines safe for a terminal.
void check_report(const std::string& text) {
  for (const char c : text) check(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
}

void load(std::span<const std::uint8_t> file) {
  using namespace prgpack;
  core::Archive archive;
  const Status loaded = core::load_archive(archive, file);
  check_report(core::test_report(archive, "fuzz.92s", core::TextForm::terminal));
  if (!loaded) {
    check_message(loaded.error().message);
    check(!core::archive_sound(archive));
    return;
  }
  check(core::archive_sound(archive));
  check(!archive.programs.empty() && archive.programs.size() <= 256);
  check(archive.file_names.size() == archive.programs.size());
  for (std::size_t i = 0; i < archive.programs.size(); ++i) {
    const core::ArchiveProgram& archived = archive.programs[i];
    const ProgramEntry& program = archived.program;
    check(program.size >= 0 && static_cast<std::size_t>(program.size) == program.data.size());
    check(program.comment < program.data.size());
    check(std::find(program.data.begin() + static_cast<std::ptrdiff_t>(program.comment), program.data.end(), 0) !=
          program.data.end());
    check(program.name[8] == '\0');
    if (archived.comment_stored) check(archived.stored_comment == program.comment_text());
    // What prgunpack would write reads back as the same program; but a
    // program without a name (an archive made before such programs were
    // refused) is refused by the reader as every nameless program file is.
    const Result<ProgramEntry> again = tigl::read_program_file(core::program_file(archive, i));
    if (program.name[0] == '\0') {
      check(!again.ok() && again.error().message == tigl::MSG_NAME_EMPTY);
    } else {
      check(again.ok() && again->data == program.data && again->comment == program.comment);
    }
  }
  const Result<core::Listing> listing = core::archive_listing(archive);
  if (listing) {
    check_report(core::listing_text(*listing, core::TextForm::terminal));
  } else {
    check_message(listing.error().message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack;
  const std::span<const std::uint8_t> file(data, size);
  load(file);
  // The same bytes as the image of a sound string file.
  if (size <= tigl::MAX_STRING_IMAGE_SIZE) {
    std::vector<std::uint8_t> framed(tigl::string_file_size(size));
    std::copy(file.begin(), file.end(), framed.begin() + tigl::STRING_IMAGE_OFFSET);
    check(tigl::frame_string_file(framed, "fuzz.92s", std::tm{}).ok());
    load(framed);
  }
  return 0;
}
