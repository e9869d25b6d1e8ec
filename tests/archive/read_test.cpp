// The archive reader against archives made by the packing code: sound ones
// read back whole, damaged ones give the message that says what and where.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "damaged.h"
#include "unpack_support.h"
#include "archive/read.h"

namespace prgpack::test {
namespace {

using archive::ArchiveContents;

std::string read_all(const Bytes& file, ArchiveContents& contents) {
  Bytes image;
  const std::string error = read_string_file(file, image);
  return error.empty() ? read_archive(image, contents) : error;
}

void expect_same_programs(const InputList& expected, const ArchiveContents& got, bool with_comments) {
  ASSERT_EQ(got.programs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& p = got.programs[i];
    EXPECT_EQ(p.program.data, expected[i].data) << i;
    EXPECT_EQ(p.program.size, expected[i].size) << i;
    EXPECT_EQ(p.program.name_text(), expected[i].name_text()) << i;
    EXPECT_EQ(p.program.comment_text(), expected[i].comment_text()) << i;
    EXPECT_EQ(p.comment_stored, with_comments) << i;
    EXPECT_EQ(p.stored_comment, with_comments ? expected[i].comment_text() : "") << i;
  }
}

TEST(ReadArchive, GivesBackEveryProgramWithAndWithoutComments) {
  const InputList programs = two_programs();
  for (const bool with_comments : {true, false}) {
    const Bytes image = archive_image(programs, with_comments);
    ArchiveContents contents;
    ASSERT_EQ(read_all(string_file(image), contents), "");
    expect_same_programs(programs, contents, with_comments);
    EXPECT_EQ(contents.stream_offset, with_comments ? 46u : 32u);
  }
}

// Differential check on generated archives: what the reader returns lays out
// to the very image it read.
TEST(ReadArchive, ContentsLayOutToTheSameImage) {
  std::mt19937 random(92);
  for (int round = 0; round < 30; ++round) {
    InputList programs;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) {
      Bytes code(random() % 600);
      for (auto& b : code) b = static_cast<std::uint8_t>(random() % (round % 2 ? 4 : 256));
      std::string comment(random() % 12, 'c');
      for (auto& c : comment) c = static_cast<char>('a' + random() % 26);
      char name[16];
      std::snprintf(name, sizeof name, "p%d%.*s", k, static_cast<int>(random() % 7), "xxxxxx");
      programs.push_back(program(name, random() % 2 ? Fargo::v1 : Fargo::v2, comment, code));
    }
    const bool with_comments = random() % 3 != 0;
    const Bytes image = archive_image(programs, with_comments);
    ArchiveContents contents;
    ASSERT_EQ(read_all(string_file(image), contents), "") << round;
    expect_same_programs(programs, contents, with_comments);
    InputList back;
    for (const auto& p : contents.programs) back.push_back(p.program);
    Bytes packed(image.begin() + static_cast<std::ptrdiff_t>(contents.stream_offset), image.end());
    Bytes again;
    ASSERT_EQ(layout_archive(back, packed, with_comments, again), "");
    EXPECT_EQ(again, image) << round;
  }
}

TEST(ReadStringFile, IgnoresBytesBehindTheChecksum) {
  const Bytes image = archive_image(two_programs());
  Bytes file = string_file(image);
  file.push_back(0x55);
  Bytes read;
  ASSERT_EQ(read_string_file(file, read), "");
  EXPECT_EQ(read, image);
}

TEST(ReadStringFile, RefusesAPlainStringAsTheCalculatorWritesIt) {
  // Real TI-92 string files holding "abc": their headers pass, but a plain
  // string has one zero byte in front of the tag, where an archive has two.
  for (const char* name : {"ti92_str.92s", "ti92_xx.92s", "ti92_yy.92s", "misc_str.92s"}) {
    const Bytes file = read_file(std::string(PRGUNPACK_SAMPLES_DIR) + "/" + name);
    ASSERT_EQ(file.size(), 96u) << name;
    Bytes image;
    EXPECT_EQ(read_string_file(file, image), "The string variable does not end in 00 00 2D (offset 91)") << name;
  }
}

class DamagedArchive : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedArchive, IsRefusedWithWhatAndWhere) {
  const Bytes image = archive_image(two_programs());
  ASSERT_EQ(image.size(), 166u);
  ArchiveContents contents;
  const std::string error = read_all(GetParam().make(string_file(image), image), contents);
  if (GetParam().prefix_only) {
    EXPECT_EQ(error.substr(0, GetParam().message.size()), GetParam().message) << error;
  } else {
    EXPECT_EQ(error, GetParam().message);
  }
  EXPECT_TRUE(contents.programs.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedArchive, ::testing::ValuesIn(damages()),
                         [](const auto& test_info) {
                           std::string name;
                           for (const char c : std::string(test_info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Every cut and every single flipped bit of a small archive: each cut is
// refused; a flip is refused unless it lies in a byte that nothing checks;
// nothing reads outside its input (the sanitizer builds watch this).
TEST(DamagedArchive, EveryCutAndEveryFlippedBitIsHandled) {
  const Bytes file = string_file(archive_image(two_programs()));
  for (std::size_t size = 0; size < file.size(); ++size) {
    ArchiveContents contents;
    EXPECT_NE(read_all(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)), contents), "") << size;
  }
  for (std::size_t at = 0; at < file.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes damaged = file;
      damaged[at] ^= static_cast<std::uint8_t>(1 << bit);
      ArchiveContents contents;
      const std::string error = read_all(damaged, contents);
      // Folder, file comment, data offset, the string's own name, attribute
      // and the fixed bytes at 80 to 85 are not examined.
      const bool unchecked = (at >= 10 && at < 58) || (at >= 60 && at < 72) || (at >= 73 && at < 76) ||
                             (at >= 80 && at < 86);
      if (!unchecked) {
        EXPECT_NE(error, "") << at << " bit " << bit;
      }
      // With the checksum made right again the archive checks take over.
      fix_checksum(damaged);
      read_all(damaged, contents);
    }
  }
}

}  // namespace
}  // namespace prgpack::test
