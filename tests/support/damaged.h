// The table of damaged archives shared by the reader's tests and the
// black-box runs of prgunpack: each made from one good archive, with the
// message that must name what is wrong and where.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "unpack_support.h"

namespace prgpack::test {

// Two programs whose header (8 + 24 + "first" 6 + "second!" 8 = 46 bytes) is
// even, so no padding byte stands between the comments and the stream.
inline InputList two_programs() {
  return {program("alpha", Fargo::v1, "first", {0x4e, 0x75, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}),
          program("beta", Fargo::v2, "second!", {0x70, 0x01, 0x4e, 0x75})};
}

inline void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Three programs without comments whose packed stream lists the streams
// of the last two the other way round, as the archive's directory does:
// every stream still decodes, but the size of each program's bits is not
// defined, so -l refuses what -t passes.
inline void archive_out_of_stream_order(Bytes& image) {
  image = archive_image(
      {program("a", Fargo::v1, "x"), program("b", Fargo::v2, "y"), program("c", Fargo::v1, "z", {1, 2, 3})}, false);
  // Swap the last two programs: their names in the archive's directory and
  // their entries in the packed stream's directory (stream 0 must stay first).
  std::swap_ranges(image.begin() + 20, image.begin() + 28, image.begin() + 32);
  const std::size_t stream_offset = static_cast<std::size_t>(image[4] << 8 | image[5]);
  std::vector<std::int32_t> bits;
  ASSERT_EQ(engine::testing::stream_bytes(std::span<const std::uint8_t>(image).subspan(stream_offset), bits), 3);
  const std::size_t packed_dir = image.size() - 4 * 3 - static_cast<std::size_t>(bits[0] + bits[1] + bits[2]);
  ASSERT_EQ(image[packed_dir] << 8 | image[packed_dir + 1], 12);
  const auto at = [&image](std::size_t offset) { return image.begin() + static_cast<std::ptrdiff_t>(offset); };
  std::swap_ranges(at(packed_dir + 4), at(packed_dir + 8), at(packed_dir + 8));
}

struct Damage {
  const char* label;
  std::function<Bytes(Bytes file, Bytes image)> make;  // from the good file and image
  std::string message;
  bool prefix_only = false;  // where the exact text depends on the packed bits
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.label; }

// The good archive is two_programs() with comments: image offsets 8 and 20
// are the entries, 32 "first", 38 "second!", 46 the packed stream.
inline constexpr std::size_t STREAM = 46;

inline std::vector<Damage> damages() {
  const auto image_change = [](std::function<void(Bytes&)> change) {
    return [change](Bytes, Bytes image) {
      change(image);
      return string_file(image);
    };
  };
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
    for (int filled = 0; filled < 321;) {
      const int b = packed[pos++];
      if (b >= 224) {
        ++pos;
        filled += (b & 31) + 1;
      } else {
        ++filled;
      }
    }
    return STREAM + ((pos + 3) & ~std::size_t{1});
  };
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
         const std::size_t dir = stream_dir(i);
         std::fill(i.begin() + static_cast<std::ptrdiff_t>(dir + (i[dir + 4] << 8 | i[dir + 5])), i.end(), 0);
       }),
       "Program 1 `beta': ", true},
      {"stored program without a Fargo signature",
       [](Bytes, Bytes) {
         InputList programs = two_programs();
         programs[1].data[5] = 'Y';  // in "2EXE APPL"
         return string_file(archive_image(programs));
       },
       "Program 1 `beta': File is neither a Fargo 0.1.x nor a Fargo II program"},
  };
}

}  // namespace prgpack::test
