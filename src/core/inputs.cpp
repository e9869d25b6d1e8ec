/*
 * Turns the bytes of a TI-92 file into a list of programs and merges that list into a Packer.
 * Reading from a path goes in bounded steps, and the bytes then pass to read_input, which picks a
 * reader by the kind their start shows. A reader that succeeds yields an InputFile, in which a
 * group's unusable Fargo program stays as an entry carrying its Error until add_input meets it.
 * add_input plans the whole change before it touches the packer's programs, then carries it out
 * without allocating. Pattern matching on calculator names and removal by pattern work on the same
 * packer list.
 */
#include "core/inputs.h"

#include <algorithm>
#include <new>
#include <utility>

#include "archive/image.h"
#include "common/format.h"
#include "common/text.h"
#include "core/archive.h"
#include "core/report.h"
#include "tigl/group_file.h"
#include "tigl/program_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

namespace {

// ---- Reading a file as far as its kind reaches --------------------------------

// Appends to `bytes` until it holds `wanted` bytes or the file ends.
Status read_up_to(std::FILE* file, std::uint64_t wanted, std::vector<std::uint8_t>& bytes) {
  // Both sizes are unsigned, so without this test a `wanted` below what is already held would wrap
  // to a huge count in the subtraction below.
  if (wanted <= bytes.size()) return {};
  return platform::read_at_most(file, wanted - bytes.size(), bytes);
}

// The whole of what `file` holds that its kind can use: a program file as
// far as its header announces, a group as far as its table and size field
// reach, a string file as far as a string file can reach.
Result<std::vector<std::uint8_t>> read_bounded(std::FILE* file) {
  std::vector<std::uint8_t> bytes;
  // The header comes first because the kind it shows decides how much more may be asked for; a
  // file shorter than the header simply leaves fewer bytes to judge.
  if (Status read = read_up_to(file, tigl::TIGL_HEADER_SIZE, bytes); !read) return std::move(read).error();
  switch (tigl::file_kind(bytes)) {
    case tigl::FileKind::group:
      // Each answer may ask for more once it sees what was read.
      for (int step = 0; step < 4; ++step) {
        // A round that adds nothing means that the size asked for is already held or the file has
        // ended, so asking again would change nothing. The limit of four rounds ends the loop even
        // if the answers keep growing.
        const std::size_t had = bytes.size();
        if (Status read = read_up_to(file, tigl::group_file_read_size(bytes), bytes); !read) {
          return std::move(read).error();
        }
        if (bytes.size() == had) break;
      }
      return bytes;
    case tigl::FileKind::string:
      if (Status read = read_up_to(file, tigl::MAX_STRING_FILE_SIZE, bytes); !read) return std::move(read).error();
      return bytes;
    case tigl::FileKind::not_ti92:
    case tigl::FileKind::program:
    case tigl::FileKind::other_variable:
      break;
  }
  if (Status read = read_up_to(file, tigl::program_file_read_size(bytes), bytes); !read) {
    return std::move(read).error();
  }
  return bytes;
}

// ---- The three kinds ----------------------------------------------------------

InputProgram program_input(ProgramEntry&& program, std::string member = {}) {
  InputProgram input;
  input.member = std::move(member);
  input.program = std::move(program);
  return input;
}

// Keeps the fault inside the entry instead of failing the read, so that add_input can still report
// the programs in front of it before it returns this Error.
InputProgram refused_input(Error error, std::string member = {}) {
  InputProgram input;
  input.use = InputProgram::Use::refused;
  input.member = std::move(member);
  input.error = std::move(error);
  return input;
}

// A program file: every file that is neither a group nor a string file is
// read as one, so that its refusal is the reader's, as it always was.
Result<InputFile> program_file_input(std::span<const std::uint8_t> file) {
  Result<ProgramEntry> program = tigl::read_program_file(file);
  if (!program) return std::move(program).error();
  InputFile input;
  input.programs.push_back(program_input(std::move(program).value()));
  return input;
}

// A group: its Fargo programs, and a line for every other variable.
Result<InputFile> group_input(std::span<const std::uint8_t> file, std::string_view name) {
  Result<std::vector<tigl::GroupVariable>> variables = tigl::read_group_file(file);
  if (!variables) {
    Error error = std::move(variables).error();
    // Running out of memory says nothing about the group, so that error keeps its own message and
    // no further text is built for it.
    if (error.code != ErrorCode::no_memory) error.message = format("Group file `%.*s': %s", static_cast<int>(name.size()),
                                                                   name.data(), error.message.c_str());
    return error;
  }
  InputFile input;
  input.kind = InputKind::group;
  bool any_program = false;
  for (const tigl::GroupVariable& variable : *variables) {
    std::string member(variable.name_text());
    if (variable.type != tigl::PROGRAM_TYPE || !tigl::shows_fargo_program(variable.data)) {
      InputProgram skipped;
      skipped.use = InputProgram::Use::skipped;
      skipped.member = std::move(member);
      skipped.folder = std::string(variable.folder_text());
      skipped.why = variable.type != tigl::PROGRAM_TYPE ? "not a program" : "not a Fargo program";
      input.programs.push_back(std::move(skipped));
      continue;
    }
    // Set before the name and the data are checked: a group whose only Fargo program is refused
    // then reports that refusal through add_input, not that it holds no Fargo program.
    any_program = true;
    if (Status named = check_program_name(member); !named) {
      input.programs.push_back(refused_input(std::move(named).error(), std::move(member)));
      continue;
    }
    Result<ProgramEntry> program = tigl::group_program(variable);
    if (!program) {
      // Lack of memory is no fault of this one program, so it ends the whole read instead of
      // becoming a refused entry.
      if (program.error().code == ErrorCode::no_memory) return no_memory_error();
      input.programs.push_back(refused_input(std::move(program).error(), std::move(member)));
      continue;
    }
    input.programs.push_back(program_input(std::move(program).value(), std::move(member)));
  }
  if (!any_program) {
    return Error{ErrorCode::bad_program,
                 format("Group file `%.*s' holds no Fargo program", static_cast<int>(name.size()), name.data())};
  }
  return input;
}

// An archive: every program, checked as prgunpack -t checks it.
Result<InputFile> archive_input(std::span<const std::uint8_t> file, std::string_view name) {
  Archive archive;
  if (Status loaded = load_archive(archive, file); !loaded) {
    Error error = std::move(loaded).error();
    if (error.code != ErrorCode::no_memory) {
      error.message = format("Can't read archive `%.*s': %s", static_cast<int>(name.size()), name.data(),
                             error.message.c_str());
      // Indexes in an Error from add_input count the packer's programs; a position inside this
      // archive must not be taken for one of those.
      error.program = Error::NO_PROGRAM;
    }
    return error;
  }
  InputFile input;
  input.kind = InputKind::archive;
  for (ArchiveProgram& p : archive.programs) {
    // The name is copied out before the next line moves the program away, since it is read from
    // that program.
    std::string member(p.program.name_text());
    input.programs.push_back(program_input(std::move(p.program), std::move(member)));
  }
  return input;
}

bool is_wildcard_free_match(char p, char n) { return ascii_lower(p) == ascii_lower(n); }

}  // namespace

Result<InputFile> read_input(std::span<const std::uint8_t> file, std::string_view name) {
  try {
    // span::first requires a count no larger than the span, hence the minimum for files shorter
    // than the start size.
    switch (tigl::file_kind(file.first(std::min(file.size(), tigl::FILE_KIND_START_SIZE)))) {
      case tigl::FileKind::group: return group_input(file, name);
      case tigl::FileKind::string: return archive_input(file, name);
      case tigl::FileKind::not_ti92:
      case tigl::FileKind::program:
      case tigl::FileKind::other_variable: break;
    }
    return program_file_input(file);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

Result<InputFile> read_program_file_input(std::span<const std::uint8_t> file) {
  try {
    return program_file_input(file);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

Result<InputFile> program_data_input(std::string_view name, std::span<const std::uint8_t> data) {
  // Has to come before the copy into entry.name, which makes no room of its own and relies on the
  // name having passed this check.
  if (Status checked = check_program_name(name); !checked) return std::move(checked).error();
  // The reader's checks on the variable data, in its order.
  if (data.size() > tigl::MAX_PROGRAM_SIZE) return tigl::too_big();
  Result<std::size_t> comment = tigl::locate_comment(data);
  if (!comment) return std::move(comment).error();
  try {
    ProgramEntry entry;
    std::copy(name.begin(), name.end(), entry.name.begin());
    entry.data.assign(data.begin(), data.end());
    entry.size = static_cast<std::int32_t>(data.size());
    entry.comment = *comment;
    InputFile input;
    input.programs.push_back(program_input(std::move(entry)));
    return input;
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

Result<InputFile> read_input_file(const char* path) {
  if (file_name_too_long(path)) return Error{ErrorCode::bad_argument, MSG_INPUT_NAME_TOO_LONG};
  Result<platform::FileHandle> file = platform::open_for_reading(path);
  if (!file) return std::move(file).error();
  // Taken from the open handle and not from the path, so it describes the very file whose bytes
  // are read, even if the path comes to name another one meanwhile.
  const FileIdentity identity = platform::identity_of_open_file(file->get());
  Result<std::vector<std::uint8_t>> bytes = read_bounded(file->get());
  if (!bytes) return std::move(bytes).error();
  Result<InputFile> input = read_input(*bytes, path);
  if (input) input->identity = identity;
  return input;
}

Result<AddedInput> add_input(Packer& packer, InputFile&& input, std::string_view source,
                             std::vector<InputLine>& lines) {
  using Kind = InputLine::Kind;
  AddedInput added;
  std::vector<PackerProgram> adding;
  try {
    // First what is to be done, changing nothing: the lines, the refusal,
    // and which programs each one replaces, on a list of the programs as
    // they will stand (pointers into `adding` stay: it never grows past
    // the room reserved).
    std::vector<const PackerProgram*> standing;
    // These pointers hold only while packer.programs is left alone; the reserve at the end of the
    // planning may move its elements, and `standing` is not used after that.
    for (const PackerProgram& p : packer.programs) standing.push_back(&p);
    adding.reserve(input.programs.size());
    for (InputProgram& program : input.programs) {
      if (program.use == InputProgram::Use::skipped) {
        lines.push_back({Kind::skipped, skipped_line(program)});
        continue;
      }
      lines.push_back({Kind::loading, loading_line(source, program.member)});
      if (program.use == InputProgram::Use::refused) {
        Error error = std::move(program.error);
        error.program = packer.programs.size() + adding.size();
        return error;
      }
      // Must be built before the next line moves the program into `adding`.
      lines.push_back({Kind::comment, comment_line(program.program)});
      adding.push_back(PackerProgram{std::move(program.program), input.identity, std::string(source), input.kind});
      // One list is added per program, even if it stays empty, so that replaced_at[k] belongs to
      // adding[k] and the number of lists is the number of programs added.
      std::vector<std::size_t>& replaced = added.replaced_at.emplace_back();
      // Walks from the end, so the indexes come out highest first; with replace off the loop never
      // starts. If "foo", "bar" and "FOO" stand at 0, 1 and 2, adding "Foo" records 2, then 0.
      for (std::size_t i = standing.size(); packer.settings.replace && i-- > 0;) {
        if (!same_name_ignoring_case(standing[i]->program, adding.back().program)) continue;
        replaced.push_back(i);
      }
      // Read backwards to print the replaced programs in list order, and before the erasing below,
      // while the indexes still fit `standing`.
      for (auto i = replaced.rbegin(); i != replaced.rend(); ++i) {
        lines.push_back({Kind::replaced, replaced_line(*standing[*i])});
      }
      // Going from the highest index down, each erase moves only programs behind it, so the
      // indexes still to come stay right. The list then matches what the next program of the file
      // will meet.
      for (const std::size_t i : replaced) standing.erase(standing.begin() + static_cast<std::ptrdiff_t>(i));
      standing.push_back(&adding.back());
    }
    // The last allocation of all: replacements only shrink the list, so this room covers the
    // largest size the second phase can reach.
    packer.programs.reserve(packer.programs.size() + adding.size());
  } catch (const std::bad_alloc&) {
    Error error = no_memory_error();
    error.program = packer.programs.size();
    return error;
  }
  // Then done, without an allocation.
  for (std::size_t k = 0; k < added.replaced_at.size(); ++k) {
    // The indexes of program k count the list as it stands after programs 0 to k-1 were added, so
    // the steps must be replayed in exactly the planned order, erasing before the push.
    for (const std::size_t i : added.replaced_at[k]) {
      packer.programs.erase(packer.programs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    packer.programs.push_back(std::move(adding[k]));
  }
  return added;
}

FileKind file_kind(std::span<const std::uint8_t> start) {
  switch (tigl::file_kind(start.first(std::min(start.size(), tigl::FILE_KIND_START_SIZE)))) {
    case tigl::FileKind::not_ti92: return FileKind::not_ti92;
    case tigl::FileKind::program: return FileKind::program;
    case tigl::FileKind::group: return FileKind::group;
    case tigl::FileKind::other_variable: return FileKind::other_variable;
    case tigl::FileKind::string: break;
  }
  // Only a string variable needs this second look, and it gets all of `start`, not just the part
  // cut off for the kind test above.
  return holds_archive(start) ? FileKind::archive : FileKind::string;
}

bool name_matches(std::string_view pattern, std::string_view name) {
  // The classic walk: on a mismatch, let the last '*' take one more byte.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, or a '*' in the name would use up the pattern's '*' as
    // an ordinary byte. The star first takes an empty run, and its place is kept for a retry.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || is_wildcard_free_match(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // With "*ab" against "aab", the first 'a' matches but 'b' then meets the second 'a'; the
      // star takes one byte, matching resumes at name index 1, and "ab" fits to the end.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over match an empty run and were skipped; any other pattern byte left means the
  // name was too short. An empty pattern therefore matches only an empty name.
  return p == pattern.size();
}

std::vector<std::size_t> remove_programs_named(Packer& packer, std::string_view pattern) {
  std::vector<std::size_t> removed;
  for (std::size_t i = 0; i < packer.programs.size(); ++i) {
    if (name_matches(pattern, packer.programs[i].program.name_text())) removed.push_back(i);
  }
  // The indexes were collected in ascending order on the untouched list, so erasing from the last
  // one keeps the earlier ones valid, and the caller gets the positions from before the removal.
  // The result is empty when nothing matched.
  for (auto i = removed.rbegin(); i != removed.rend(); ++i) {
    packer.programs.erase(packer.programs.begin() + static_cast<std::ptrdiff_t>(*i));
  }
  return removed;
}

std::string no_program_matches(std::string_view pattern) {
  return format("No program matches `%s'", shown_path(pattern).c_str());
}

}  // namespace prgpack::core
