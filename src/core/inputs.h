// What prgpack takes programs from: program files (.92p), TI-92 group
// files (.92g) and archives it made (.92s), told apart by their bytes, not
// their names. A file is read and checked whole first; its programs are then
// added one by one, so that each face can say what it adds as it goes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "core/packer.h"
#include "tigl/group_file.h"
#include "tigl/string_file.h"

namespace prgpack::core {

// One variable of an input file, as the packer takes it.
struct InputProgram {
  enum class Use {
    program,  // a program to add
    skipped,  // a variable that is no Fargo program: left out, with a line
    refused,  // a Fargo program the reader refuses: the file cannot be packed
  };
  Use use = Use::program;
  // Its calculator name in a group or an archive ("" in a program file),
  // and its folder in a group.
  std::string member;
  std::string folder;
  ProgramEntry program;  // for Use::program
  std::string why;       // for Use::skipped: "not a program", "not a Fargo program"
  Error error;           // for Use::refused
};

// The most bytes of any input file that is read: a group's.
inline constexpr std::size_t MAX_INPUT_FILE_SIZE = tigl::MAX_GROUP_FILE_SIZE;

struct InputFile {
  InputKind kind = InputKind::program;
  FileIdentity identity;                // of the file read, when it was one
  std::vector<InputProgram> programs;   // in the file's order
};

// Reads the file `path`, no further than its kind can reach (a device or an
// endless pipe is never read without end), and gives its programs. Refused
// as a whole (the Error names nothing: the programs name the file
// themselves): a path of more than ARCHIVE_NAME_MAX characters
// (MSG_INPUT_NAME_TOO_LONG, bad_argument) before it is opened, a file that
// cannot be read (ErrorCode::system), a program
// file the reader refuses (its message), a damaged group ("Group file
// `games.92g': ..."), a group without a Fargo program, an archive that does
// not pass prgunpack's checks ("Can't read archive `games.92s': ...").
// `name` is the file as the messages name it.
Result<InputFile> read_input_file(const char* path);

// The same for the bytes of a whole file.
Result<InputFile> read_input(std::span<const std::uint8_t> file, std::string_view name);

// The bytes of a whole program file alone, as tigl::read_program_file reads
// them (every other kind refused with its message).
Result<InputFile> read_program_file_input(std::span<const std::uint8_t> file);

// A program given by its calculator name (check_program_name) and its
// variable data as a program file holds them, from the length word up to
// the checksum: checked as the reader checks a program file's data (at most
// tigl::MAX_PROGRAM_SIZE bytes, input_too_big; a Fargo program with its
// comment inside, bad_program).
Result<InputFile> program_data_input(std::string_view name, std::span<const std::uint8_t> data);

// A line prgpack prints as it adds the programs of a file (core/report.h
// has their words).
struct InputLine {
  enum class Kind { loading, comment, skipped, replaced };
  Kind kind;
  std::string text;
};

// What adding the programs of a file did: for each program added, in the
// order added, the indexes of the programs it replaced, each as it stood
// when it went (the highest first); the program itself went to the end.
struct AddedInput {
  std::vector<std::vector<std::size_t>> replaced_at;
  std::size_t count() const { return replaced_at.size(); }
};

// Adds every program of `input`, read from `source` (the file as the user
// named it; "" for bytes without a name), all or none: the first program the
// file refuses (Use::refused) is the Error, naming the index it would have
// had, and nothing is added. With PackSettings::replace, each program
// replaces every earlier one of the same calculator name (names compared as
// the calculator compares them, ASCII case ignored): those go, and the
// programs behind them move up. `lines` receives what prgpack prints for
// the file: a Loading line for each program (the refused one's last), its
// Comment line, a line for each variable left out and each program
// replaced.
Result<AddedInput> add_input(Packer& packer, InputFile&& input, std::string_view source,
                             std::vector<InputLine>& lines);

// What a file is, as its first bytes show it (FILE_KIND_START_SIZE of them,
// or all of a shorter file): the kinds above (an archive as holds_archive
// sees one), a string variable that is no archive prgpack made, another
// single variable, or no TI-92 file.
enum class FileKind { not_ti92, program, group, archive, string, other_variable };
inline constexpr std::size_t FILE_KIND_START_SIZE = OUTPUT_START_SIZE;
FileKind file_kind(std::span<const std::uint8_t> start);

// Whether the calculator name `name` matches `pattern`: '*' any run of
// bytes, '?' one byte, every other byte itself, ASCII letters in either case.
bool name_matches(std::string_view pattern, std::string_view name);

// Removes every program whose calculator name matches `pattern`, wherever it
// came from (prgpack -r). Returns the indexes the programs it removed had.
// Throws std::bad_alloc.
std::vector<std::size_t> remove_programs_named(Packer& packer, std::string_view pattern);

// The message for a pattern that matches no program.
std::string no_program_matches(std::string_view pattern);

}  // namespace prgpack::core
