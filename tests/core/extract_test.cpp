// Extracted program files and the names they get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unpack_support.h"
#include "core/file_names.h"

namespace prgpack::test {
namespace {

using core::choose_file_name;
using core::NameFix;

// The file prgunpack writes reads back as the same program, and its header
// has the layout of the sample programs (all but the file comment).
TEST(ProgramFile, ReadsBackAsTheSameProgramWithTheSampleHeaderLayout) {
  const Bytes original = read_file(std::string(PRGUNPACK_CORPUS_DIR) + "/17_breakout.92p");
  ASSERT_GT(original.size(), 88u) << "the sample programs are missing";
  const ProgramEntry program = program_of(original);
  const Bytes written = program_file_bytes(program);
  ProgramEntry back;
  ASSERT_EQ(parse_program(written, back), "");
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
  const Bytes written = program_file_bytes(program("a0b1c2d3", Fargo::v1, ""));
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
    const core::FileName chosen = choose_file_name(c.name, taken, core::NameRules::posix);
    EXPECT_EQ(chosen.stem, c.stem) << c.name;
    EXPECT_EQ(chosen.fix, c.fix) << c.name;
    EXPECT_EQ(chosen.stem.find('/'), std::string::npos);
  }
}

// Windows refuses more names, and reserves some for devices.
TEST(FileName, WindowsRules) {
  struct Case {
    std::string name;
    std::string stem;
    NameFix fix;
  };
  const std::vector<Case> cases = {
      {"hello", "hello", NameFix::none},
      {"con", "con_", NameFix::unsafe},
      {"CON", "CON_~1", NameFix::taken},  // "con_" was given out already
      {"Prn.x", "Prn_.x", NameFix::unsafe},
      {"aux", "aux_", NameFix::unsafe},
      {"nul.a.b", "nul_.a.b", NameFix::unsafe},
      {"con .x", "con_ .x", NameFix::unsafe},
      {"com1", "com1_", NameFix::unsafe},
      {"LPT9", "LPT9_", NameFix::unsafe},
      {"com0", "com0_", NameFix::unsafe},
      {"lpt\xC2\xB9", "lpt\xC2\xB9_", NameFix::unsafe},
      {"com10", "com10", NameFix::none},
      {"conin", "conin", NameFix::none},
      {"lpt", "lpt", NameFix::none},
      {"xcon", "xcon", NameFix::none},
      {"a<b>c", "a_b_c", NameFix::unsafe},
      {"d:e", "d_e", NameFix::unsafe},
      {"f\"g|h?*", "f_g_h__", NameFix::unsafe},
      {"abc.", "abc_", NameFix::unsafe},
      {"abc. .", "abc___", NameFix::unsafe},
      {"sp ", "sp_", NameFix::unsafe},
      {"..a", "..a", NameFix::none},
      {"..", "__", NameFix::unsafe},
      {"caf\xC3\xA9", "caf\xC3\xA9", NameFix::none},
      {"\xE0\xB5x", "__x", NameFix::unsafe},  // not UTF-8: Windows names are UTF-16
      {"\xED\xA0\x80", "___", NameFix::unsafe},  // a surrogate
      {"a/b\x01", "a_b_", NameFix::unsafe},
  };
  std::vector<std::string> taken;
  for (const Case& c : cases) {
    const core::FileName chosen = choose_file_name(c.name, taken, core::NameRules::windows);
    EXPECT_EQ(chosen.stem, c.stem) << c.name;
    EXPECT_EQ(chosen.fix, c.fix) << c.name;
  }
}

}  // namespace
}  // namespace prgpack::test
