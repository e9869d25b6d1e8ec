/*
 * Pins down the archive image byte by byte: an 8-byte header, a 12-byte directory entry for each
 * program, the comments if wanted, a padding byte where the offset would be odd, then the packed
 * stream. Small helpers build program entries, turn a result into its message ("" for success) and
 * read 16-bit fields back out of the image. The tests check exact bytes first, then offsets, then
 * the limits on program count and image size. The last ones cover the statistics line, the
 * engine's error texts and the check that a packed stream unpacks to its programs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive_support.h"
#include "../engine/engine_calls.h"
#include "archive/write.h"
#include "engine/engine.h"
#include "fixtures.h"
#include "results.h"
#include "tigl/program_file.h"

namespace prgpack::archive {
namespace {

using test::Bytes;

// The layout as these tests read it: "" with the image in `image`, or the
// refusal's message.
std::string layout_archive(const InputList& programs, std::span<const std::uint8_t> packed, bool with_comments,
                           Bytes& image) {
  // The image is assigned on success only, so after a refusal it still holds the bytes of an
  // earlier call.
  Result<Bytes> laid_out = archive::layout_archive(programs, packed, with_comments);
  if (laid_out) image = std::move(laid_out).value();
  return test::message_of(laid_out);
}

std::string verify_packed(const InputList& programs, std::span<const std::uint8_t> packed) {
  // The qualified name reaches the library's function; unqualified, it would find this wrapper
  // itself.
  return test::message_of(archive::verify_packed(programs, packed));
}

// Builds an entry around generated Fargo v2 data. The name is cut to 8 bytes, and the result of
// locate_comment is dereferenced unchecked, so the data must hold a comment it can find.
ProgramEntry program(const std::string& name, const std::string& comment) {
  ProgramEntry entry;
  entry.data = test::fargo_data(test::Fargo::v2, comment);
  entry.size = static_cast<std::int32_t>(entry.data.size());
  entry.comment = *tigl::locate_comment(entry.data);
  std::memcpy(entry.name.data(), name.data(), std::min<std::size_t>(name.size(), 8));
  return entry;
}

// High byte first: 0x01, 0x00 reads as 256. There is no bounds check, so offset + 1 must lie
// inside the image.
std::size_t be16(const Bytes& image, std::size_t offset) {
  return static_cast<std::size_t>(image[offset] << 8 | image[offset + 1]);
}

// The comment_offset field of directory entry i.
std::size_t comment_offset(const Bytes& image, std::size_t i) { return be16(image, 8 + 12 * i + 8); }

// The layout copies the stream without unpacking it, so three arbitrary bytes will do.
const Bytes PACKED = {0xAA, 0xBB, 0xCC};

TEST(LayoutArchive, TwoProgramsByteExact) {
  const InputList list = {program("p1", "ab"), program("p2", "")};
  Bytes image;
  ASSERT_EQ(layout_archive(list, PACKED, true, image), "");
  // The stream starts at 8 + 2 * 12 + 4 = 36. Comment offsets count from their own entry: entry 0
  // at 8 plus 24 is 32, the 'a'; entry 1 at 20 plus 15 is 35, the lone zero of the empty comment.
  const Bytes expected = {
      0x41, 0x52, 0x43, 0x00, 0x00, 36, 0x00, 2,                       // header
      'p',  '1',  0,    0,    0,    0,  0,    0,    0x00, 24, 0, 0,    // entry 0
      'p',  '2',  0,    0,    0,    0,  0,    0,    0x00, 15, 0, 1,    // entry 1
      'a',  'b',  0,    0,                                             // comments
      0xAA, 0xBB, 0xCC,                                                // packed stream
  };
  EXPECT_EQ(image, expected);
}

// stream_offset counts from the start of the image, while each of comment_offsets counts from the
// start of its directory entry.
struct LayoutCase {
  const char* label;
  std::vector<std::string> comments;
  bool with_comments;
  std::size_t stream_offset;
  std::vector<std::size_t> comment_offsets;
};

TEST(LayoutArchive, OffsetsAndPadding) {
  // With three comments the directory ends at 44 and the texts start at 44, 46 and 49, giving 44 -
  // 8 = 36, 46 - 20 = 26 and 49 - 32 = 17; they end at 55, padded to 56. With comments off the
  // offset is 8, which leads to the offset field's own high byte, a zero that reads as an empty
  // string.
  const LayoutCase cases[] = {
      {"one program, comments off", {"whatever"}, false, 20, {8}},
      {"comments off keep the header even", {"a", "bc", "def"}, false, 44, {8, 8, 8}},
      {"one comment abc", {"abc"}, true, 24, {12}},
      {"one comment ab needs padding", {"ab"}, true, 24, {12}},
      {"three comments", {"x", "yz", "hello"}, true, 56, {36, 26, 17}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    InputList list;
    for (std::size_t i = 0; i < c.comments.size(); ++i) list.push_back(program(std::string(1, static_cast<char>('a' + i)), c.comments[i]));
    Bytes image;
    ASSERT_EQ(layout_archive(list, PACKED, c.with_comments, image), "");
    EXPECT_EQ(be16(image, 4), c.stream_offset);
    EXPECT_EQ(be16(image, 6), c.comments.size());
    // Asserted, not just expected, because the next line forms an iterator at stream_offset and
    // must not run past the end.
    ASSERT_EQ(image.size(), c.stream_offset + PACKED.size());
    EXPECT_EQ(Bytes(image.begin() + static_cast<std::ptrdiff_t>(c.stream_offset), image.end()), PACKED);
    for (std::size_t i = 0; i < c.comment_offsets.size(); ++i) {
      EXPECT_EQ(comment_offset(image, i), c.comment_offsets[i]) << "entry " << i;
      EXPECT_EQ(image[8 + 12 * i + 10], 0);
      EXPECT_EQ(image[8 + 12 * i + 11], i);
      // Following the offset from the entry leads to the comment (or to an
      // empty string without comments).
      const char* text = reinterpret_cast<const char*>(image.data() + 8 + 12 * i + c.comment_offsets[i]);
      EXPECT_EQ(std::string(text), c.with_comments ? c.comments[i] : "");
    }
  }
}

TEST(LayoutArchive, PaddingByteIsZero) {
  const InputList list = {program("p", "ab")};
  Bytes image;
  ASSERT_EQ(layout_archive(list, PACKED, true, image), "");
  ASSERT_EQ(be16(image, 4), 24u);
  EXPECT_EQ(image[20], 'a');
  EXPECT_EQ(image[22], 0);  // the comment's zero
  EXPECT_EQ(image[23], 0);  // the padding byte
}

TEST(LayoutArchive, NamesAreCopiedAsStrings) {
  // Eight characters fill the name field completely, leaving no room for a NUL.
  ProgramEntry full = program("abcdefgh", "c");
  ProgramEntry hidden = program("ab", "c");
  // Bytes behind the name's NUL are not part of the name.
  hidden.name = {'a', 'b', '\0', 'x', 'y', 'z', 'w', 'v', '\0'};
  // This list is not in name order; the layout keeps the order it is given, with the entries at 8,
  // 20 and 32.
  const InputList list = {std::move(full), std::move(hidden), program("ab", "d")};
  Bytes image;
  ASSERT_EQ(layout_archive(list, PACKED, true, image), "");
  // Ten bytes take in the offset field right behind the name: 44 - 8 = 36.
  EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 18),
            (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 36}));
  EXPECT_EQ(Bytes(image.begin() + 20, image.begin() + 28), (Bytes{'a', 'b', 0, 0, 0, 0, 0, 0}));
  // Two equal names: the same name field, the indexes of their places.
  EXPECT_EQ(Bytes(image.begin() + 32, image.begin() + 40), (Bytes{'a', 'b', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(image[8 + 12 + 11], 1);
  EXPECT_EQ(image[8 + 24 + 11], 2);
}

TEST(LayoutArchive, ProgramCountLimit) {
  // The 256th program has index 255, the last that fits the entry's single index byte.
  InputList list(256, program("p", ""));
  Bytes image;
  ASSERT_EQ(layout_archive(list, PACKED, false, image), "");
  EXPECT_EQ(be16(image, 6), 256u);
  EXPECT_EQ(image[8 + 12 * 255 + 11], 255);
  list.push_back(program("q", ""));
  EXPECT_EQ(layout_archive(list, PACKED, false, image), "Too many files");
}

TEST(LayoutArchive, ImageSizeLimits) {
  const InputList one = {program("p", "")};  // stream_offset 8 + 12 + 1 = 21, padded to 22
  Bytes image;
  const auto layout_with_image_size = [&](std::size_t size) {
    const Bytes packed(size - 22, 0x11);
    return layout_archive(one, packed, true, image);
  };
  // 65532 + 3 = 65535, the largest value 16 bits can hold.
  EXPECT_EQ(layout_with_image_size(65532), "");
  EXPECT_EQ(image.size(), 65532u);
  // The string variable's 16-bit length word holds the image length + 3.
  for (const std::size_t size : {65533u, 65535u}) {
    EXPECT_EQ(layout_with_image_size(size), "Output file became too big for a string variable (>65532 bytes)") << size;
  }
  EXPECT_EQ(layout_with_image_size(65536), "Outut file became too big (>65535 bytes)");

  // Comments so long that the header alone passes 65535 bytes.
  InputList wordy(8, program("w", std::string(9000, 'c')));
  // Eight comments of 9001 bytes with their zeros make 72008 bytes; without them the header takes
  // only 8 + 8 * 12 = 104.
  EXPECT_EQ(layout_archive(wordy, PACKED, true, image), "Outut file became too big (>65535 bytes)");
  EXPECT_EQ(layout_archive(wordy, PACKED, false, image), "");
}

TEST(StatisticsLine, SizesAndRatio) {
  // Five bytes are added to the packed size before the ratio is taken: 5995 + 5 = 6000, and 1 -
  // 6000 / 10000 = 40%. Output larger than the input gives a negative ratio.
  EXPECT_EQ(statistics_line(10000, 1, 5995),
            "  10000 bytes in 1 files compressed to 6000 bytes. Ratio: 40.00%\n");
  EXPECT_EQ(statistics_line(300, 2, 310), "  300 bytes in 2 files compressed to 315 bytes. Ratio: -5.00%\n");
  EXPECT_EQ(statistics_line(3, 1, 0), "  3 bytes in 1 files compressed to 5 bytes. Ratio: -66.67%\n");
}

TEST(PackErrorText, EngineCodes) {
  EXPECT_STREQ(engine::pack_error_text(1), "Not enough memory");
  EXPECT_STREQ(engine::pack_error_text(2), "Too many files");
  EXPECT_STREQ(engine::pack_error_text(3), "Input file too big");
  EXPECT_STREQ(engine::pack_error_text(4), "Output file became too big (>65535 bytes)");
}

TEST(VerifyPacked, RefusesAPackedStreamThatDoesNotGiveBackItsPrograms) {
  const InputList list = {program("first", "one"), program("second", "two")};
  // These spans point into the list's own data, so the list has to stay alive and unchanged while
  // they are in use.
  const std::vector<std::span<const std::uint8_t>> streams = {list[0].data, list[1].data};
  Bytes packed;
  ASSERT_GT(engine::testing::compress(streams, packed), 0);
  EXPECT_EQ(verify_packed(list, packed), "");

  const std::string second_fails =
      "Internal error: the compressed data of program `second' do not unpack to the program; no archive was written";
  Bytes damaged = packed;
  damaged.back() ^= 0x01;  // the first bit of the last stream's last byte
  EXPECT_EQ(verify_packed(list, damaged), second_fails);
  // Same name and a comment of equal length, so the mismatch has to be found in the contents, not
  // in the size.
  const InputList other = {list[0], program("second", "TWO")};
  EXPECT_EQ(verify_packed(other, packed), second_fails);
}

}  // namespace
}  // namespace prgpack::archive
