// Extracted program files and the names they get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"
#include "unpack/extract.h"

namespace prgpack::test {
namespace {

using unpack::choose_file_name;
using unpack::NameFix;

// The file prgunpack writes reads back as the same program, and its header
// has the layout of the sample programs (all but the file comment).
TEST(ProgramFile, ReadsBackAsTheSameProgramWithTheSampleHeaderLayout) {
  const Bytes original = read_file(std::string(PRGUNPACK_CORPUS_DIR) + "/17_breakout.92p");
  ASSERT_GT(original.size(), 88u) << "the sample programs are missing";
  const ProgramEntry program = program_of(original);
  const Bytes written = unpack::program_file_bytes(program);
  ProgramEntry back;
  ASSERT_EQ(input::parse_program(written, back), "");
  EXPECT_EQ(back.data, program.data);
  EXPECT_EQ(back.name_text(), "breakout");
  EXPECT_EQ(back.comment_text(), program.comment_text());
  ASSERT_EQ(written.size(), original.size());
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + 18, original.begin()));
  EXPECT_TRUE(std::equal(written.begin() + 58, written.end(), original.begin() + 58));
  const std::string comment(written.begin() + 18, written.begin() + 58);
  EXPECT_EQ(comment, std::string("Extracted by prgunpack") + std::string(18, '\0'));
}

TEST(ProgramFile, EightCharacterNameFillsTheField) {
  const Bytes written = unpack::program_file_bytes(program("a0b1c2d3", Fargo::v1, ""));
  EXPECT_EQ(std::string(written.begin() + 64, written.begin() + 72), "a0b1c2d3");
  EXPECT_EQ(written[72], 0x12);
}

TEST(FileName, UnsafeAndTakenNamesAreMapped) {
  struct Case {
    std::string name;
    std::string stem;
    NameFix fix;
  };
  // One run: names are taken in this order.
  const std::vector<Case> cases = {
      {"hello", "hello", NameFix::none},
      {"HELLO", "HELLO~1", NameFix::taken},  // case is ignored
      {"hello", "hello~2", NameFix::taken},
      {"a/b", "a_b", NameFix::unsafe},
      {"a\\b", "a_b~1", NameFix::taken},
      {"..", "__", NameFix::unsafe},
      {".", "_", NameFix::unsafe},
      {"", "_~1", NameFix::taken},
      {std::string("x\x01y\x7f", 4), "x_y_", NameFix::unsafe},
      {"..a", "..a", NameFix::none},  // not a path component of its own: "..a.92p"
      {"\xe0\xb5", "\xe0\xb5", NameFix::none},  // calculator characters stay
      {"hello~1", "hello~1~1", NameFix::taken},
  };
  std::vector<std::string> taken;
  for (const Case& c : cases) {
    const unpack::FileName chosen = choose_file_name(c.name, taken);
    EXPECT_EQ(chosen.stem, c.stem) << c.name;
    EXPECT_EQ(chosen.fix, c.fix) << c.name;
    EXPECT_EQ(chosen.stem.find('/'), std::string::npos);
  }
}

}  // namespace
}  // namespace prgpack::test
