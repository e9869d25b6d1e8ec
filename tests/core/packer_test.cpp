// The core's checks that the programs, the C library and the page share:
// the archive's name, names the calculator cannot tell apart, and what an
// existing output file shows.
#include <gtest/gtest.h>

#include <string>

#include "core/packer.h"
#include "core_support.h"
#include "fixtures.h"
#include "results.h"

namespace prgpack::core {
namespace {

using test::Bytes;
using test::message_of;

// The variable name is what follows the last slash, backslash or colon, without its last
// extension: "a/.hidden" gives ".hidden" and then nothing, so it is refused.
TEST(CheckArchiveName, RefusesANameThatLeavesNoVariableName) {
  for (const std::string name : {".92s", "dir/", "dir\\", "C:", ".", "a/.hidden", "x:.92s"}) {
    const Status checked = check_archive_name(name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().code, ErrorCode::bad_argument) << name;
    EXPECT_EQ(checked.error().message, "Output file name `" + name + "' gives no variable name");
  }
  // Only the last dot starts the extension, so "..x" leaves "." and passes, and "x." leaves "x".
  for (const std::string name : {"a", "games.92s", "dir/x.92s", "a.b.92s", "..x", "12345678.92s", "x."}) {
    EXPECT_EQ(message_of(check_archive_name(name)), "") << name;
  }
}

// The names' limit counts characters, the one of an input's path as the
// archive's.
TEST(Pack, NamesAreCountedInCharacters) {
  // 511 characters of two bytes each make 1022 bytes, so a limit that counted bytes would refuse
  // this name.
  std::string accents;
  for (int i = 0; i < 511; ++i) accents += "\xC3\xA9";
  Packer empty;
  // The packer is empty, so this message shows that the name got past the length check. One more
  // character makes 512, and the length is refused instead.
  EXPECT_EQ(message_of(pack(empty, accents)), "Nothing to compress");
  EXPECT_EQ(message_of(pack(empty, accents + "x")), MSG_ARCHIVE_NAME_TOO_LONG);
  // 511 slashes and "x.92p" make 516 characters. The path is refused for its length, so no such
  // file has to exist.
  const Result<InputFile> added = read_input_file((std::string(511, '/') + "x.92p").c_str());
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, MSG_INPUT_NAME_TOO_LONG);
  EXPECT_EQ(added.error().code, ErrorCode::bad_argument);
  EXPECT_TRUE(empty.programs.empty());
}

// pack checks the name right after its length and before anything else.
TEST(Pack, RefusesAnArchiveNameWithoutAVariableNameFirst) {
  // Each name here fails for more than one reason, or only for the last, and the message shows
  // which check ran first: 512 slashes are too long and also leave no variable name, and the
  // length wins; ".92s" wins over the empty packer.
  Packer empty;
  EXPECT_EQ(message_of(pack(empty, ".92s")), "Output file name `.92s' gives no variable name");
  EXPECT_EQ(message_of(pack(empty, std::string(512, '/'))), MSG_ARCHIVE_NAME_TOO_LONG);
  EXPECT_EQ(message_of(pack(empty, "a.92s")), "Nothing to compress");
  Packer one;
  ASSERT_TRUE(add_program_file(one, test::program_file("p", test::Fargo::v1, "c")));
  const Result<PackedArchive> refused = pack(one, "out/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::bad_argument);
  // The refusal leaves the packer usable: the same one packs once the name is good.
  EXPECT_TRUE(pack(one, "out/p.92s"));
}

// Gives the clashes as plain pairs of indexes, which can be compared with a literal. It uses
// EXPECT_TRUE because gtest's ASSERT macros work only in functions that return void. A name that
// could not be added would shift the indexes of those after it.
std::vector<std::pair<std::size_t, std::size_t>> clashes_of(const std::vector<std::string>& names) {
  Packer packer;
  for (const std::string& name : names) {
    EXPECT_TRUE(add_program_file(packer, test::program_file(name, test::Fargo::v2, "")));
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const NameClash& clash : name_clashes(packer)) pairs.emplace_back(clash.first, clash.second);
  return pairs;
}

// A later name is paired once, with the first program of its name and not with the nearest: in a,
// b, a, b, a the last a gives {0, 4} and not {2, 4}. The characters @ and [ stand just outside A
// to Z and differ from ` and { by 0x20, so they catch folding that only flips that bit.
TEST(NameClashes, AsciiCaseIgnoredEachLaterNameWithTheFirstEarlierOne) {
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(clashes_of({"Tetris", "tetris", "TETRIS", "pong"}), (Pairs{{0, 1}, {0, 2}}));
  EXPECT_EQ(clashes_of({"a", "b", "a", "b", "a"}), (Pairs{{0, 2}, {1, 3}, {0, 4}}));
  // Names must agree in length too: one that merely begins like another does not clash, nor does
  // one with an extra control byte.
  EXPECT_EQ(clashes_of({"abc", "abcd", "ab", "ABC\x01"}), Pairs{});
  // Only ASCII letters fold: the calculator's other characters stay apart.
  EXPECT_EQ(clashes_of({"\xe9t\xe9", "\xc9t\xe9", "@[", "`{"}), Pairs{});
  // Eight characters fill the name field of a program file, leaving no zero byte to end the name,
  // so the comparison must stop at the field's size.
  EXPECT_EQ(clashes_of({"abcdefgh", "ABCDEFGH"}), (Pairs{{0, 1}}));
  EXPECT_EQ(clashes_of({}), Pairs{});
}

// Sets are ordered by their first member, not by when the clash shows: in x, B, b, X the pair of b
// is complete first, but {0, 3} comes before {1, 2}. A name without a clash gets no set.
TEST(NameClashSets, OneSetForEveryNameTheCalculatorCannotTellApart) {
  using Sets = std::vector<std::vector<std::size_t>>;
  const auto sets_of = [](const std::vector<std::string>& names) {
    Packer packer;
    for (const std::string& name : names) {
      EXPECT_TRUE(add_program_file(packer, test::program_file(name, test::Fargo::v2, "")));
    }
    return name_clash_sets(packer);
  };
  EXPECT_EQ(sets_of({"Tetris", "tetris", "TETRIS", "pong"}), (Sets{{0, 1, 2}}));
  EXPECT_EQ(sets_of({"a", "b", "a", "b", "a"}), (Sets{{0, 2, 4}, {1, 3}}));
  EXPECT_EQ(sets_of({"x", "B", "b", "X"}), (Sets{{0, 3}, {1, 2}}));
  EXPECT_EQ(sets_of({"abc", "abcd"}), Sets{});
}

TEST(NameClashWarnings, EveryProgramOfASetWithItsFile) {
  Packer packer;
  for (const char* name : {"BEEP", "beep", "beep", "pong"}) {
    ASSERT_TRUE(add_program_file(packer, test::program_file(name, test::Fargo::v2, "")));
  }
  // The sources are set by hand, since programs added from bytes have none; a program without a
  // source is named without the brackets.
  packer.programs[0].source = "a.92p";
  packer.programs[2].source = "c.92p";  // the second came as data: no file to name
  EXPECT_EQ(name_clash_warnings(packer),
            std::vector<std::string>{"programs `BEEP' (`a.92p'), `beep' and `beep' (`c.92p') have the same name on "
                                     "the calculator, which ignores case"});
  // With the first name rewritten all three are spelled alike, so the words about ignored case
  // must go from the warning.
  packer.programs[0].program.name = {'b', 'e', 'e', 'p'};
  EXPECT_EQ(name_clash_warnings(packer),
            std::vector<std::string>{"programs `beep' (`a.92p'), `beep' and `beep' (`c.92p') have the same name"});
}

TEST(VariableNameWarning, WhiteSpaceTheCalculatorDoesNotTakeInAName) {
  struct Case {
    std::string archive_name;
    std::string warning;  // "" for none
  };
  // Begins with the quote that closes the quoted character, so each case ends with the character
  // itself as it is shown: a blank stays as it is and a tab becomes \x09.
  const std::string not_taken = "', which the calculator does not take in a name";
  const Case cases[] = {
      {"games.92s", ""},
      {"dir/My_Game2.92s", ""},
      {"read-only.92s", ""},
      {"my games.92s", "the variable name `my games' holds ` " + not_taken},
      {"tab\tx.92s", "the variable name `tab\\x09x' holds `\\x09" + not_taken},
      {"a b.c.92s", "the variable name `a b.c' holds ` " + not_taken},
      {".92s", ""},  // no variable name at all: check_archive_name refuses that
  };
  for (const Case& c : cases) {
    // No warning is turned into "" to fit the table, so a warning with an empty text would pass as
    // none.
    EXPECT_EQ(variable_name_warning(c.archive_name).value_or(""), c.warning) << c.archive_name;
  }
}

TEST(ShowsStringFile, SignatureAndStringType) {
  // As short as a file can be and still show its type; one byte less is refused below.
  const Bytes archive = test::earlier_archive(STRING_FILE_START_SIZE, 0);
  EXPECT_TRUE(shows_string_file(archive));
  EXPECT_FALSE(shows_string_file(Bytes(archive.begin(), archive.end() - 1)));  // too short to show the type
  EXPECT_FALSE(shows_string_file({}));
  Bytes program = test::program_file("p", test::Fargo::v1, "");
  EXPECT_FALSE(shows_string_file(program));
  // The rest is still a program file, so the signature and this type byte are enough; nothing
  // further is looked at to tell a string.
  program[72] = 0x0C;
  EXPECT_TRUE(shows_string_file(program));
  // The type still says string here, so it is the changed byte near the start that makes the file
  // refused.
  program[8] = 0x02;
  EXPECT_FALSE(shows_string_file(program));
}

}  // namespace
}  // namespace prgpack::core
