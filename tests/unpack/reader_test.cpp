// The archive reader against archives made by the packing code: sound ones
// read back whole, damaged ones give the message that says what and where.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "unpack/archive_reader.h"

namespace prgpack::test {
namespace {

using unpack::ArchiveContents;
using unpack::read_archive;
using unpack::read_string_file;

// Two programs whose header (8 + 24 + "first" 6 + "second!" 8 = 46 bytes) is
// even, so no padding byte stands between the comments and the stream.
InputList two_programs() {
  // The names stand in ascending order, as archive_image() expects its input. Each comment is
  // counted with its closing zero, which is why "first" takes 6 bytes and "second!" takes 8.
  return {program("alpha", Fargo::v1, "first", {0x4e, 0x75, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}),
          program("beta", Fargo::v2, "second!", {0x70, 0x01, 0x4e, 0x75})};
}

// Runs both stages as the tool would: the container is taken apart first, and the archive inside
// is parsed only if that gave no error. The result is the first error met, or "" on success, so a
// damage case can't tell from the call alone which stage refused.
std::string read_all(const Bytes& file, ArchiveContents& contents) {
  Bytes image;
  const std::string error = read_string_file(file, image);
  return error.empty() ? read_archive(image, contents) : error;
}

// Compares what was read with what was packed. The count comes first because the loop indexes
// got.programs by the expected index. A failed ASSERT leaves only this helper, not the test that
// called it.
void expect_same_programs(const InputList& expected, const ArchiveContents& got, bool with_comments) {
  ASSERT_EQ(got.programs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& p = got.programs[i];
    EXPECT_EQ(p.program.data, expected[i].data) << i;
    EXPECT_EQ(p.program.size, expected[i].size) << i;
    EXPECT_EQ(p.program.name_text(), expected[i].name_text()) << i;
    // The program's own comment must come back even from an archive without a comment block,
    // because it is part of the program data. Only comment_stored and stored_comment depend on how
    // the archive was made.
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
    // Without comments the stream follows the directory directly: 8 header bytes plus two entries
    // of 12 give 32. The comment block adds 6 + 8 bytes and moves it to 46.
    EXPECT_EQ(contents.stream_offset, with_comments ? 46u : 32u);
  }
}

// Differential check on generated archives: what the reader returns lays out
// to the very image it read.
TEST(ReadArchive, ContentsLayOutToTheSameImage) {
  // The fixed seed makes each run generate the same archives, so the round number printed on a
  // failure is enough to reproduce it.
  std::mt19937 random(92);
  for (int round = 0; round < 30; ++round) {
    InputList programs;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) {
      Bytes code(random() % 600);
      // Odd rounds draw from only four byte values, which gives many repeats for the packer to
      // use; even rounds draw from all 256, which leaves few. Code length runs from 0 to 599, so
      // empty code is covered too.
      for (auto& b : code) b = static_cast<std::uint8_t>(random() % (round % 2 ? 4 : 256));
      std::string comment(random() % 12, 'c');
      for (auto& c : comment) c = static_cast<char>('a' + random() % 26);
      char name[16];
      // The digit k keeps the names distinct and in ascending order, as the layout expects. With
      // one digit and at most six x's, a name such as "p5xxxxxx" is 8 characters long, the full
      // width of the name field.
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
    // The packed bytes are cut out of the image instead of being compressed again. The comparison
    // below thus tests the header, directory, comments and padding that layout_archive() writes,
    // and doesn't depend on the compressor.
    Bytes packed(image.begin() + static_cast<std::ptrdiff_t>(contents.stream_offset), image.end());
    Bytes again;
    ASSERT_EQ(archive::layout_archive(back, packed, with_comments, again), "");
    EXPECT_EQ(again, image) << round;
  }
}

// The reader has to go by the size in the header and not by the length of the file. The extra byte
// must neither cause an error nor end up in the image.
TEST(ReadStringFile, IgnoresBytesBehindTheChecksum) {
  const Bytes image = archive_image(two_programs());
  Bytes file = string_file(image);
  file.push_back(0x55);
  Bytes read;
  ASSERT_EQ(read_string_file(file, read), "");
  EXPECT_EQ(read, image);
}

TEST(ReadStringFile, RefusesAPlainStringAsTheCalculatorWritesIt) {
  // A real TI-92 string file holding "abc": one zero byte in front of the
  // tag, where an archive's string has two.
  const Bytes file = read_file(std::string(PRGUNPACK_SAMPLES_DIR) + "/ti92_str.92s");
  // The last 2 of the 96 bytes are the checksum, so the three tail bytes begin at 96 - 2 - 3 = 91.
  // There the file has the letter "c" in place of the first zero, hence the offset in the message.
  ASSERT_EQ(file.size(), 96u);
  Bytes image;
  EXPECT_EQ(read_string_file(file, image), "The string variable does not end in 00 00 2D (offset 91)");
}

// ---- Damaged archives ----------------------------------------------------

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // Numbers in the archive image are stored high byte first: 257 becomes 01 01 and 0xFFFE becomes
  // FF FE. Bits above the low 16 are dropped. The size field and the checksum of the container are
  // low byte first, so this helper doesn't fit them.
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// One row of the table. The maker gets its own copies of the good file and the good image, so it
// can change either one without affecting other rows, and it returns the complete file to be read.
struct Damage {
  const char* label;
  std::function<Bytes(Bytes file, Bytes image)> make;  // from the good file and image
  std::string message;
  bool prefix_only = false;  // where the exact text depends on the packed bits
};

// The good archive is two_programs() with comments: image offsets 8 and 20
// are the entries, 32 "first", 38 "second!", 46 the packed stream.
constexpr std::size_t STREAM = 46;

// Comment offsets in the directory count from the start of their own entry, not from the image.
// Entry 1 starts at 20, so the value STREAM - 20 = 26 points exactly at the packed stream, and the
// value 2 points at byte 22, still inside the directory.
std::vector<Damage> damages() {
  // Changes the image and then wraps it in a new container, so that length and checksum fit the
  // damaged bytes. The container checks pass and the error has to come from the archive checks.
  const auto image_change = [](std::function<void(Bytes&)> change) {
    return [change](Bytes, Bytes image) {
      change(image);
      return string_file(image);
    };
  };
  // Changes the finished file and leaves its length fields and checksum as they were, unless the
  // change itself corrects them. This is the way to reach the checks of the container.
  const auto file_change = [](std::function<void(Bytes&)> change) {
    return [change](Bytes file, Bytes) {
      change(file);
      return file;
    };
  };
  // The stream directory of the packed stream: its code table is the only
  // variable-length part in front of it.
  const auto stream_dir = [](const Bytes& image) {
    Bytes packed(image.begin() + STREAM, image.end());
    std::size_t pos = 0;
    // Walks the code table until 321 entries are filled. A byte of 224 or more is a run: its low
    // five bits plus one give the number of entries, and one more byte belongs to it. E3, for
    // example, fills 4 entries and takes 2 bytes. Any other byte fills one entry.
    for (int filled = 0; filled < 321;) {
      const int b = packed[pos++];
      if (b >= 224) {
        ++pos;
        filled += (b & 31) + 1;
      } else {
        ++filled;
      }
    }
    // Skips 2 more bytes after the table and rounds up to an even position: pos 50 gives 52, pos
    // 51 gives 54. As STREAM is even, the offset in the image is even too.
    return STREAM + ((pos + 3) & ~std::size_t{1});
  };
  // The numbers in the container messages follow from the 166-byte image. The file has 88 bytes in
  // front of it, 3 tail bytes and 2 checksum bytes, 259 in all, and the length word counts 166 + 3
  // = 169. Setting byte 78 adds 65536 to the size, giving 65795. Adding 10 hex to one data byte
  // moves the sum from 32F8 to 3308.
  return {
      // The container.
      {"empty file", file_change([](Bytes& f) { f.clear(); }), "Not a valid TI-Graph Link file"},
      {"flipped bit in the signature", file_change([](Bytes& f) { f[3] ^= 0x04; }), "Not a valid TI-Graph Link file"},
      {"ends inside the header", file_change([](Bytes& f) { f.resize(60); }),
       "Truncated file: it ends inside the TI-Graph Link header"},
      {"two variables", file_change([](Bytes& f) { f[58] = 2; }),
       "The file holds 2 variables (offset 58); an archive is one string variable"},
      {"program type", file_change([](Bytes& f) { f[72] = 0x12; }),
       "Not a string variable: type 12 at offset 72 (a string is 0C)"},
      {"size field below 93", file_change([](Bytes& f) { f[76] = 92, f[77] = 0; }),
       "Invalid file size 92 in the TI-Graph Link header (offset 76)"},
      {"size field beyond any string file", file_change([](Bytes& f) { f[78] = 1; }),
       "Invalid file size 65795 in the TI-Graph Link header (offset 76)"},
      {"last byte missing", file_change([](Bytes& f) { f.pop_back(); }),
       "Truncated file: the header (offset 76) announces 259 bytes, the file holds 258"},
      {"length word one too big", file_change([](Bytes& f) { f[87] ^= 0x01; }),
       "Variable length 168 (offset 86) does not match the file size, which gives 169"},
      {"flipped bit in the checksum", file_change([](Bytes& f) { f.back() ^= 0x80; }),
       "Invalid checksum (offset 257): stored B2F8, computed 32F8"},
      {"flipped bit in the image, checksum left", file_change([](Bytes& f) { f[100] ^= 0x10; }),
       "Invalid checksum (offset 257): stored 32F8, computed 3308"},
      {"tail tag", file_change([](Bytes& f) {
         f[f.size() - 3] = 0x2E;
         // The sum has to be corrected here, or the file would have two faults and the message
         // could be the one about the checksum instead of the tail.
         fix_checksum(f);
       }),
       "The string variable does not end in 00 00 2D (offset 254)"},
      // The archive header.
      {"flipped bit in the magic", image_change([](Bytes& i) { i[1] ^= 0x01; }),
       "Not a program archive: the string does not begin with `ARC' and a zero byte"},
      {"image shorter than its header", image_change([](Bytes& i) { i.resize(6); }), "Archive header is truncated"},
      {"no programs", image_change([](Bytes& i) { put16(i, 6, 0); }),
       "Archive header: program count 0 is out of range (1 to 256)"},
      {"257 programs", image_change([](Bytes& i) { put16(i, 6, 257); }),
       "Archive header: program count 257 is out of range (1 to 256)"},
      {"directory past the end", image_change([](Bytes& i) { put16(i, 6, 200); }),
       "Archive directory of 200 entries runs past the end of the archive (166 bytes)"},
      {"odd stream offset", image_change([](Bytes& i) { i[5] ^= 0x01; }), "Archive header: stream offset 47 is odd"},
      {"stream offset inside the directory", image_change([](Bytes& i) { put16(i, 4, 16); }),
       "Archive header: stream offset 16 points into the directory"},
      {"stream offset at the end", image_change([](Bytes& i) { put16(i, 4, 166); }),
       "Archive header: stream offset 166 points outside the archive (166 bytes)"},
      {"stream offset far out", image_change([](Bytes& i) { put16(i, 4, 0xFFFE); }),
       "Archive header: stream offset 65534 points outside the archive (166 bytes)"},
      // The directory and the comments.
      {"index byte", image_change([](Bytes& i) { i[20 + 11] = 0; }), "Directory entry 1: index 0, expected 1"},
      {"byte in front of the index", image_change([](Bytes& i) { i[8 + 10] = 1; }),
       "Directory entry 0: index 256, expected 0"},
      {"comment offset far out", image_change([](Bytes& i) { put16(i, 8 + 8, 0xFFFF); }),
       "Directory entry 0: comment offset 65535 points outside the comment block"},
      {"comment offset into the directory", image_change([](Bytes& i) { put16(i, 20 + 8, 2); }),
       "Directory entry 1: comment offset 2 points outside the comment block"},
      {"comment offset into the packed stream", image_change([](Bytes& i) { put16(i, 20 + 8, STREAM - 20); }),
       "Directory entry 1: comment offset 26 points outside the comment block"},
      {"last comment without its zero", image_change([](Bytes& i) { i[STREAM - 1] = '!'; }),
       "Directory entry 1: comment is not terminated before the packed stream"},
      {"flipped bit in a comment", image_change([](Bytes& i) { i[33] ^= 0x02; }),
       "Program 0 `alpha': the comment in the archive differs from the program's own comment"},
      {"comment cut short by a zero", image_change([](Bytes& i) { i[32] = 0; }),
       "Program 0 `alpha': the comment in the archive differs from the program's own comment"},
      // The packed stream.
      {"code table runs past symbol 320", image_change([](Bytes& i) { std::fill(i.begin() + STREAM, i.end(), 0xFF); }),
       "Packed stream: the code table or the stream directory is damaged"},
      {"packed stream cut inside its table", image_change([](Bytes& i) { i.resize(STREAM + 3); }),
       "Packed stream: the code table or the stream directory is damaged"},
      {"one program fewer than streams", image_change([](Bytes& i) { put16(i, 6, 1); }),
       "Packed stream holds 2 streams, the archive directory lists 1 programs"},
      {"stream directory of three", image_change([stream_dir](Bytes& i) { put16(i, stream_dir(i), 12); }),
       "Packed stream holds 3 streams, the archive directory lists 2 programs"},
      {"unpacked size 0", image_change([stream_dir](Bytes& i) { put16(i, stream_dir(i) + 2, 0); }),
       "Program 0 `alpha': File is neither a Fargo 0.1.x nor a Fargo II program"},
      {"bits of stream 1 beyond the end", image_change([stream_dir](Bytes& i) { put16(i, stream_dir(i) + 4, 0xF000); }),
       "Program 1 `beta': Packed stream is damaged"},
      {"last byte of the bits cut", image_change([](Bytes& i) { i.pop_back(); }), "Program 1 `beta': ", true},
      {"bits of stream 1 zeroed",
       image_change([stream_dir](Bytes& i) {
         // A stream directory has 4 bytes per stream: the offset of its bits, counted from the
         // directory itself, and its unpacked size. The first offset therefore also tells the
         // number of streams, which is why writing 12 there announces three.
         const std::size_t dir = stream_dir(i);
         // Clears everything from the first bit of stream 1 to the end of the image. Stream 0 lies
         // in front of that and still unpacks, so the error must name program 1.
         std::fill(i.begin() + static_cast<std::ptrdiff_t>(dir + (i[dir + 4] << 8 | i[dir + 5])), i.end(), 0);
       }),
       "Program 1 `beta': ", true},
      {"stored program without a Fargo signature",
       [](Bytes, Bytes) {
         // The signature is broken only after program() has built the entry, because program()
         // reports a test failure for data that doesn't parse. The packing code takes the changed
         // bytes as they are, and the reader finds the fault after unpacking.
         InputList programs = {program("gamma", Fargo::v2, "x")};
         programs[0].data[5] = 'Y';
         return string_file(archive_image(programs));
       },
       "Program 0 `gamma': File is neither a Fargo 0.1.x nor a Fargo II program"},
  };
}

class DamagedArchive : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedArchive, IsRefusedWithWhatAndWhere) {
  const Bytes image = archive_image(two_programs());
  // The offsets, sizes and checksums in the table hold only for an image of this length. If the
  // packer's output changes size, the test stops here instead of failing with confusing messages.
  ASSERT_EQ(image.size(), 166u);
  ArchiveContents contents;
  const std::string error = read_all(GetParam().make(string_file(image), image), contents);
  if (GetParam().prefix_only) {
    // Comparing only the beginning is enough to pin down the program. An error shorter than the
    // expected prefix, including an empty one, still counts as a mismatch.
    EXPECT_EQ(error.substr(0, GetParam().message.size()), GetParam().message) << error;
  } else {
    EXPECT_EQ(error, GetParam().message);
  }
  // A refused archive must hand out nothing, not even the programs that unpacked before the fault
  // was found, as happens when only program 1 is damaged.
  EXPECT_TRUE(contents.programs.empty());
}

// damages() only sets up the makers; the archives themselves are built when a case runs.
INSTANTIATE_TEST_SUITE_P(Table, DamagedArchive, ::testing::ValuesIn(damages()),
                         [](const auto& test_info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "size field below 93" becomes "size_field_below_93". Labels
                           // must stay different after this mapping. The cast is needed because
                           // isalnum() is undefined for negative char values.
                           for (const char c : std::string(test_info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Every cut and every single flipped bit of a small archive: each cut is
// refused; a flip is refused unless it lies in a byte that nothing checks;
// nothing reads outside its input (the sanitizer builds watch this).
TEST(DamagedArchive, EveryCutAndEveryFlippedBitIsHandled) {
  const Bytes file = string_file(archive_image(two_programs()));
  // Starts with the empty file and ends one byte short of the whole one, which would be accepted.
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
      // Flips in the excluded bytes are read as well, but no result is demanded of them. In the
      // data a single flipped bit always changes the 16-bit sum, by 1 to 128, so the checksum
      // can't miss it.
      if (!unchecked) {
        EXPECT_NE(error, "") << at << " bit " << bit;
      }
      // With the checksum made right again the archive checks take over.
      fix_checksum(damaged);
      // The outcome is not compared, since a flip may now give an archive that is valid but
      // different. The call is there to run the parser on damaged input, and contents may still
      // hold the programs of the read before.
      read_all(damaged, contents);
    }
  }
}

}  // namespace
}  // namespace prgpack::test
