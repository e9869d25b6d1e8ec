// What prgpack takes programs from: the kind of a file by its bytes, the
// programs of a group and of an archive, adding them all or none with the
// replace rule, and names matched as the calculator compares them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_support.h"
#include "core/inputs.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "tigl/group_file.h"

namespace prgpack::core {
namespace {

using test::Bytes;
using test::Fargo;

// The paths below are joined to it with a leading slash, so the macro's value is expected to end
// without one.
const std::string DATA = PRGPACK_TEST_DATA_DIR;

// Builds a whole program file and parses it again, so the entry is what the reader makes of a real
// file. The result is dereferenced unchecked: pass a name and comment that give a valid file, and
// damage the entry's data afterwards where a test needs a bad program.
ProgramEntry entry(const std::string& name, const std::string& comment) {
  return *tigl::read_program_file(test::program_file(name, Fargo::v2, comment));
}

// Dereferenced unchecked like entry, so the programs must be ones a group file can be made of.
Bytes group_of(const std::vector<ProgramEntry>& programs) {
  return *tigl::group_file_bytes(programs, "main", "test");
}

// A group of the programs, as read.
InputFile input_of(const std::vector<ProgramEntry>& programs, const char* name) {
  return read_input(group_of(programs), name).value();
}

// `?' takes exactly one character and `*' any number, even none: in "t?tris" against "ttris" the
// `?' uses up the second t, and the next t then meets r. The bytes 0xE9 and 0xC9 differ by 0x20,
// as a small and a capital ASCII letter do, but must not match, so folding has to be limited to
// the ASCII letters.
TEST(NameMatches, WildcardsAndAsciiCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"tetris", "TETRIS", true}, {"tetris", "tetri", false}, {"t*", "t", true},      {"*s", "tetris", true},
      {"t?tris", "tEtris", true}, {"t?tris", "ttris", false}, {"*", "", true},        {"?", "", false},
      {"a*b*c", "aXbYc", true},   {"a*b*c", "aXbY", false},   {"\xe9t\xe9", "\xc9t\xe9", false},
      {"[ab]", "a", false},  // no classes: '[' is itself
      {"[ab]", "[ab]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileKind, ByTheBytesNotTheName) {
  const Bytes program = test::program_file("p", Fargo::v1, "");
  EXPECT_EQ(file_kind(program), FileKind::program);
  EXPECT_EQ(file_kind(group_of({entry("a", "")})), FileKind::group);
  EXPECT_EQ(file_kind(test::read_file(DATA + "/golden/examples.92s")), FileKind::archive);
  EXPECT_EQ(file_kind(test::read_file(DATA + "/ti92-strings/misc_str.92s")), FileKind::string);
  EXPECT_EQ(file_kind(Bytes{'h', 'e', 'l', 'l', 'o'}), FileKind::not_ti92);
  Bytes text = program;
  // Only the type byte at offset 72 changes, so this byte alone must move the file from program to
  // other_variable.
  text[72] = 0x0B;  // a text variable
  EXPECT_EQ(file_kind(text), FileKind::other_variable);
}

// Programs keep the order they have in the group. A variable that is not a program stays in the
// list, marked skipped and with its reason, so callers must look at `use' before they take an
// entry as a program.
TEST(ReadInput, AGroupsProgramsAndWhatItLeavesOut) {
  Bytes group = group_of({entry("one", "1"), entry("two", "2")});
  const Result<InputFile> read = read_input(group, "g.92g");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->kind, InputKind::group);
  ASSERT_EQ(read->programs.size(), 2u);
  EXPECT_EQ(read->programs[1].member, "two");
  EXPECT_EQ(read->programs[1].program.comment_text(), "2");

  const Result<InputFile> mixed = read_input(test::read_file(DATA + "/groups/mixed.92g"), "mixed.92g");
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->programs.size(), 3u);
  EXPECT_EQ(mixed->programs[2].use, InputProgram::Use::skipped);
  EXPECT_EQ(mixed->programs[2].why, "not a program");
  EXPECT_EQ(mixed->programs[2].folder, "group");

  // A TI-BASIC program is a program, but no Fargo one; a group of nothing
  // else holds no Fargo program.
  ProgramEntry basic = entry("basic", "");
  // One changed byte at the start of the data is enough for the program to count as no Fargo one.
  basic.data[3] = 'X';
  const Result<InputFile> none = read_input(group_of({basic}), "basic.92g");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Group file `basic.92g' holds no Fargo program");
}

// The packer already holds a program before the bad group comes, so the test can tell an index
// into the packer's list from one into the group.
TEST(AddInput, AllOrNoneAndTheIndexOfTheRefusedProgram) {
  Packer packer;
  std::vector<InputLine> lines;
  ASSERT_TRUE(add_input(packer, input_of({entry("a", "")}, "a.92g"), "a.92g", lines));
  ProgramEntry broken = entry("broken", "x");
  broken.data[23] = 0xFF;  // the comment offset points outside the data
  const Bytes group = group_of({entry("b", ""), entry("c", ""), broken});
  // Reading succeeds although the third program is damaged: its comment offset is checked only
  // when the programs are added.
  Result<InputFile> read = read_input(group, "bad.92g");
  ASSERT_TRUE(read);
  lines.clear();
  const Result<AddedInput> added = add_input(packer, std::move(read).value(), "bad.92g", lines);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, "Comment offset points outside the program data");
  // Counted from zero as if b and c had been added: one program already held plus position 2 in
  // the group gives 3.
  EXPECT_EQ(added.error().program, 3u);  // behind a, b and c
  // b and c were good and came before the broken one, yet neither may stay; only a is left.
  EXPECT_EQ(packer.programs.size(), 1u);
  ASSERT_FALSE(lines.empty());
  // The lines are not taken back on failure, so the last one tells which program was being loaded.
  EXPECT_EQ(lines.back().text, "Loading `bad.92g': `broken' ...\n");
}

TEST(AddInput, ReplacesEveryEarlierProgramOfTheName) {
  Packer packer;
  packer.settings.replace = true;
  std::vector<InputLine> lines;
  // Without the rule the two are kept.
  packer.settings.replace = false;
  // x and X are the same name to the calculator, but with the rule off both stay, which gives the
  // next step two programs to replace at once.
  ASSERT_TRUE(add_input(packer, input_of({entry("x", "1"), entry("y", ""), entry("X", "2")}, "g"), "g",
                        lines));
  ASSERT_EQ(packer.programs.size(), 3u);
  packer.settings.replace = true;
  lines.clear();
  // The list goes from [x, y, X] to [y, x] when the new x comes, then to [y, x, z], and Z takes
  // the place of z at index 2. Each program added has its own list of replaced indexes, empty for
  // z. The indexes go from high to low, {2, 0}, so they can be erased one after the other without
  // the first removal shifting the second.
  const Result<AddedInput> added =
      add_input(packer, input_of({entry("x", "new"), entry("z", ""), entry("Z", "newer")}, "h"), "h",
                lines);
  ASSERT_TRUE(added);
  // x replaced both earlier x and X; Z the z added just before it.
  EXPECT_EQ(added->replaced_at, (std::vector<std::vector<std::size_t>>{{2, 0}, {}, {2}}));
  ASSERT_EQ(packer.programs.size(), 3u);
  EXPECT_EQ(packer.programs[0].program.name_text(), "y");
  EXPECT_EQ(packer.programs[1].program.comment_text(), "new");
  EXPECT_EQ(packer.programs[2].program.comment_text(), "newer");
  std::vector<std::string> texts;
  for (const InputLine& line : lines) texts.push_back(line.text);
  // Replaced programs are named in list order here, x before X, the reverse of their indexes in
  // replaced_at. An empty comment still gets its line, and z shows that a program can be replaced
  // by a later one of its own group.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Loading `h': `x' ...\n", "  Comment: `new'\n", "  Replaces `x' (`g')\n",
                       "  Replaces `X' (`g')\n", "Loading `h': `z' ...\n", "  Comment: `'\n", "Loading `h': `Z' ...\n",
                       "  Comment: `newer'\n", "  Replaces `z' (`h')\n"}));
}

TEST(RemoveProgramsNamed, EveryMatchWhereverItCameFrom) {
  Packer packer;
  std::vector<InputLine> lines;
  ASSERT_TRUE(add_input(packer, input_of({entry("Pong", ""), entry("tetris", ""), entry("pong2", "")}, "g"),
                        "g", lines));
  // The indexes are those from before the removal, in rising order: pong2 is reported as 2,
  // although it would stand at 1 once Pong is gone.
  EXPECT_EQ(remove_programs_named(packer, "pong*"), (std::vector<std::size_t>{0, 2}));
  ASSERT_EQ(packer.programs.size(), 1u);
  // A pattern that matches nothing gives an empty list, not an error.
  EXPECT_TRUE(remove_programs_named(packer, "snake").empty());
}

}  // namespace
}  // namespace prgpack::core
