#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixtures.h"
#include "results.h"
#include "tigl/program_file.h"

namespace prgpack::tigl {
namespace {

using test::Bytes;
using test::Fargo;

// The reader as these tests read it: "" with the program in `entry`, or the
// refusal's message.
std::string parse_program(std::span<const std::uint8_t> file, ProgramEntry& entry) {
  Result<ProgramEntry> read = read_program_file(file);
  if (read) entry = std::move(read).value();
  return test::message_of(read);
}

// The comment's offset, or nothing with the refusal's message in `error`.
std::optional<std::size_t> locate_comment(std::span<const std::uint8_t> data, std::string& error) {
  const Result<std::size_t> at = tigl::locate_comment(data);
  error = test::message_of(at);
  if (!at) return std::nullopt;
  return *at;
}

TEST(ByteSum16, WrapsAtSixteenBits) {
  EXPECT_EQ(byte_sum16({}), 0);
  const Bytes ff(300, 0xFF);  // 300 * 255 = 76500 = 65536 + 10964
  EXPECT_EQ(byte_sum16(ff), 10964);
  const Bytes mixed = {0x01, 0x80, 0xFF};
  EXPECT_EQ(byte_sum16(mixed), 0x180);
}

TEST(ParseProgram, ReadsFargo1Program) {
  const Bytes file = test::program_file("counter", Fargo::v1, "Counts to ten");
  ProgramEntry entry;
  ASSERT_EQ(parse_program(file, entry), "");
  EXPECT_EQ(entry.name_text(), "counter");
  EXPECT_EQ(entry.size, static_cast<std::int32_t>(file.size() - 88));
  EXPECT_EQ(entry.data, Bytes(file.begin() + 86, file.end() - 2));
  EXPECT_EQ(entry.comment_text(), "Counts to ten");
  // Fargo 0.1.x counts the comment offset from data offset 2.
  EXPECT_EQ(entry.comment, 2u + (entry.data[14] << 8 | entry.data[15]));
}

TEST(ParseProgram, ReadsFargo2ProgramWithEmptyComment) {
  const Bytes file = test::program_file("a", Fargo::v2, "");
  ProgramEntry entry;
  ASSERT_EQ(parse_program(file, entry), "");
  EXPECT_EQ(entry.comment_text(), "");
  // Fargo II counts the comment offset from data offset 0.
  EXPECT_EQ(entry.comment, static_cast<std::size_t>(entry.data[22] << 8 | entry.data[23]));
}

TEST(ParseProgram, TakesEightCharacterNameWhole) {
  const Bytes file = test::program_file("abcdefgh", Fargo::v2, "x");
  ProgramEntry entry;
  ASSERT_EQ(parse_program(file, entry), "");
  EXPECT_EQ(entry.name_text(), "abcdefgh");
  EXPECT_EQ(entry.name[8], '\0');
}

TEST(ParseProgram, ChecksumOfLongRunOfFFWraps) {
  Bytes data = test::fargo_data(Fargo::v1, "ff", Bytes(400, 0xFF));
  const Bytes file = test::program_file("ff", data);
  ProgramEntry entry;
  EXPECT_EQ(parse_program(file, entry), "");
}

TEST(ParseProgram, IgnoresBytesBehindTheChecksumAndTheTypeByte) {
  Bytes file = test::program_file("p", Fargo::v1, "c");
  file[72] = 0x0C;  // a string type byte is never consulted
  file.push_back(0x55);
  ProgramEntry entry;
  EXPECT_EQ(parse_program(file, entry), "");
}

TEST(ParseProgram, RefusesDamagedFiles) {
  for (const test::Refusal& refusal : test::reader_refusals()) {
    SCOPED_TRACE(refusal.label);
    const Bytes file = refusal.make();
    // Parse a copy that ends exactly where the file ends, so that any read
    // beyond it shows up under the address sanitizer.
    const auto copy = std::make_unique<std::uint8_t[]>(file.size());
    std::copy(file.begin(), file.end(), copy.get());
    ProgramEntry entry;
    EXPECT_EQ(parse_program(std::span<const std::uint8_t>(copy.get(), file.size()), entry),
              refusal.message);
  }
}

TEST(LocateComment, ChecksDataAlone) {
  std::string error;
  const Bytes v1 = test::fargo_data(Fargo::v1, "hi");
  const auto at = locate_comment(v1, error);
  ASSERT_TRUE(at.has_value()) << error;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v1.data() + *at)), "hi");

  Bytes unterminated = test::fargo_data(Fargo::v2, "hi");
  unterminated.resize(unterminated.size() - 2);
  EXPECT_FALSE(locate_comment(unterminated, error).has_value());
  EXPECT_EQ(error, MSG_COMMENT_UNTERMINATED);

  const Bytes not_fargo = {0x00, 0x04, 0x00, 'P', '1', '1'};
  EXPECT_FALSE(locate_comment(not_fargo, error).has_value());
  EXPECT_EQ(error, MSG_NOT_FARGO);
}

}  // namespace
}  // namespace prgpack::tigl
