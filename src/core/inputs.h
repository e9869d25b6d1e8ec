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

struct InputFile {
  InputKind kind = InputKind::program;
  FileIdentity identity;                // of the file read, when it was one
  std::vector<InputProgram> programs;   // in the file's order
};

// Reads the file `path`, no further than its kind can reach (a device or an
// endless pipe is never read without end), and gives its programs. Refused
// as a whole (the Error names nothing: the programs name the file
// themselves): a file that cannot be read (ErrorCode::system), a program
// file the reader refuses (its message), a damaged group ("Group file
// `games.92g': ..."), a group without a Fargo program, an archive that does
// not pass prgunpack's checks ("Can't read archive `games.92s': ...").
// `name` is the file as the messages name it.
Result<InputFile> read_input_file(const char* path);

// The same for the bytes of a whole file.
Result<InputFile> read_input(std::span<const std::uint8_t> file, std::string_view name);

// What adding a program did.
struct AddedProgram {
  std::size_t index = 0;                 // its index in the packer
  std::vector<PackerProgram> replaced;   // the earlier programs it replaced (PackSettings::replace)
};

// Adds a program of an input file, read from `source` (the file as the user
// named it), after every earlier program of the same calculator name when
// PackSettings::replace is set (names compared as the calculator compares
// them, ASCII case ignored; the programs behind each move up). A program
// refused by its file (Use::refused) is its Error.
Result<AddedProgram> add_input_program(Packer& packer, InputProgram&& input, const InputFile& from,
                                       std::string_view source);

// Whether the calculator name `name` matches `pattern`: '*' any run of
// bytes, '?' one byte, every other byte itself, ASCII letters in either case.
bool name_matches(std::string_view pattern, std::string_view name);

// Removes every program whose calculator name matches `pattern`, wherever it
// came from (prgpack -r). Returns how many it removed.
std::size_t remove_programs_named(Packer& packer, std::string_view pattern);

// The message for a pattern that matches no program.
std::string no_program_matches(std::string_view pattern);

}  // namespace prgpack::core
