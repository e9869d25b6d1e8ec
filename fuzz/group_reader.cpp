// The group file reader, the file-kind test and the read size over
// arbitrary file bytes. A refusal with a message is a handled input; a
// crash, a sanitizer report, or an accepted group that breaks the reader's
// promises is a finding: its variables must fit what a TI-92 variable
// holds, the read size must read enough of it to accept it again, and its
// programs must come back byte for byte through the writer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "tigl/group_file.h"

using prgpack::fuzz::check;

namespace {

// What a caller of group_file_read_size reads of `file`, from the header on.
std::span<const std::uint8_t> bytes_read(std::span<const std::uint8_t> file) {
  using namespace prgpack::tigl;
  std::size_t read = std::min(file.size(), TIGL_HEADER_SIZE);
  for (int asked = 0;; ++asked) {
    const std::uint64_t wanted = group_file_read_size(file.first(read));
    check(wanted >= read);
    if (wanted == read) break;
    check(asked < 3 && wanted <= MAX_GROUP_FILE_SIZE);
    const std::size_t before = read;
    read = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, file.size()));
    if (read == before) break;
  }
  return file.first(read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prgpack;
  const std::span<const std::uint8_t> file(data, size);
  const tigl::FileKind kind = tigl::file_kind(file);
  const Result<std::vector<tigl::GroupVariable>> read = tigl::read_group_file(file);
  if (!read) {
    check(read.error().code == ErrorCode::bad_program);
    for (const char c : read.error().message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  check(kind != tigl::FileKind::not_ti92);
  const std::vector<tigl::GroupVariable>& variables = *read;
  check(!variables.empty());
  std::size_t total = 0;
  std::vector<ProgramEntry> programs;
  for (const tigl::GroupVariable& variable : variables) {
    check(variable.data.size() >= 2 && variable.data.size() <= tigl::MAX_VARIABLE_DATA);
    check(variable.name[8] == '\0' && variable.folder[8] == '\0');
    total += variable.data.size();
    if (variable.type != tigl::PROGRAM_TYPE) continue;
    Result<ProgramEntry> program = tigl::group_program(variable);
    if (!program) continue;
    check(program->data == variable.data && program->comment < program->data.size());
    programs.push_back(std::move(program).value());
  }
  check(total <= size);

  // Reading no more than the read size asks for still gives the group.
  const Result<std::vector<tigl::GroupVariable>> again = tigl::read_group_file(bytes_read(file));
  check(again && again->size() == variables.size());

  // Its programs, written as a group and read back, are the same.
  if (programs.empty()) return 0;
  const Result<std::vector<std::uint8_t>> written = tigl::group_file_bytes(programs, "main", "fuzz");
  check(written.ok());
  const Result<std::vector<tigl::GroupVariable>> back = tigl::read_group_file(*written);
  check(back && back->size() == programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    check((*back)[i].data == programs[i].data && (*back)[i].name_text() == programs[i].name_text());
    check((*back)[i].folder_text() == "main" && (*back)[i].type == tigl::PROGRAM_TYPE);
  }
  check(tigl::file_kind(*written) == tigl::FileKind::group);
  return 0;
}
