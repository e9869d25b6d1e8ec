// Writes the seed corpora of the fuzz targets from a few program files:
//   make_fuzz_seeds OUTPUT_DIR PROGRAM.92p...
// OUTPUT_DIR/program_reader: the program files themselves;
// OUTPUT_DIR/decompress: packed streams of the programs, alone and together,
//   each behind the 2-byte number of the stream to decode;
// OUTPUT_DIR/round_trip: the programs' data as round-trip inputs (stream
//   count, shares, bytes), and a few shapes that no program has;
// OUTPUT_DIR/archive_reader: whole archive files, as prgpack writes them
//   (named *.92s.bin: archives built in the tree are not tracked).
// The seeds are small and deterministic: the archives carry a fixed date.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive_support.h"
#include "fixtures.h"
#include "tigl/string_file.h"
#include "engine/engine.h"
#include "tigl/program_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

Bytes packed_of(const std::vector<prgpack::ProgramEntry>& programs) {
  std::vector<std::span<const std::uint8_t>> streams;
  for (const auto& program : programs) streams.emplace_back(program.data);
  prgpack::engine::PackContext context;
  prgpack::Result<Bytes> packed = prgpack::engine::compress_streams(context, streams);
  if (!packed) {
    std::fprintf(stderr, "compression failed: %s\n", packed.error().message.c_str());
    std::exit(1);
  }
  return std::move(packed).value();
}

Bytes with_index(std::uint16_t index, const Bytes& packed) {
  Bytes out(2 + packed.size());
  out[0] = static_cast<std::uint8_t>(index >> 8);
  out[1] = static_cast<std::uint8_t>(index);
  std::copy(packed.begin(), packed.end(), out.begin() + 2);
  return out;
}

// A round-trip input: the stream count, the shares, then the bytes.
Bytes round_trip_input(const std::vector<std::uint8_t>& shares, const Bytes& payload) {
  Bytes out(1 + shares.size() + payload.size());
  out[0] = static_cast<std::uint8_t>(shares.size() - 1);
  std::copy(shares.begin(), shares.end(), out.begin() + 1);
  std::copy(payload.begin(), payload.end(), out.begin() + 1 + static_cast<std::ptrdiff_t>(shares.size()));
  return out;
}

// A c_api_pack input's file: its 2-byte big-endian length, then its bytes.
void append_length_prefixed(Bytes& out, const Bytes& file) {
  out.push_back(static_cast<std::uint8_t>(file.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(file.size()));
  for (const std::uint8_t b : file) out.push_back(b);
}

Bytes archive_file(const std::vector<prgpack::ProgramEntry>& programs, bool with_comments, const char* name) {
  const prgpack::Result<Bytes> image = prgpack::archive::layout_archive(programs, packed_of(programs), with_comments);
  if (!image) {
    std::fprintf(stderr, "layout failed: %s\n", image.error().message.c_str());
    std::exit(1);
  }
  return prgpack::tigl::string_file_bytes(*image, name, prgpack::test::fifth_of_march_1999()).value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR PROGRAM.92p...\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* target :
       {"program_reader", "decompress", "round_trip", "archive_reader", "c_api_open", "c_api_pack", "arguments"}) {
    fs::create_directories(root / target);
  }

  std::vector<prgpack::ProgramEntry> programs;
  Bytes pack_input = {0};  // c_api_pack: the options, then each file behind its length
  for (int i = 2; i < argc; ++i) {
    const fs::path path = argv[i];
    const Bytes file = read_bytes(path);
    const prgpack::Result<prgpack::ProgramEntry> read = prgpack::tigl::read_program_file(file);
    if (!read) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), read.error().message.c_str());
      return 1;
    }
    const prgpack::ProgramEntry& entry = *read;
    const std::string stem = path.stem().string();
    write_bytes(root / "program_reader" / (stem + ".92p"), file);
    write_bytes(root / "decompress" / (stem + ".bin"), with_index(0, packed_of({entry})));
    write_bytes(root / "round_trip" / (stem + ".bin"), round_trip_input({1}, entry.data));
    write_bytes(root / "archive_reader" / (stem + ".92s.bin"), archive_file({entry}, true, "one.92s"));
    write_bytes(root / "c_api_open" / (stem + ".92s.bin"), archive_file({entry}, true, "one.92s"));
    // The file twice: the second copy by the options' bit 1.
    Bytes twice = {2};
    append_length_prefixed(twice, file);
    write_bytes(root / "c_api_pack" / (stem + ".bin"), twice);
    append_length_prefixed(pack_input, file);
    programs.push_back(std::move(entry));
  }

  const Bytes all = packed_of(programs);
  for (std::size_t k = 0; k < programs.size(); ++k) {
    write_bytes(root / "decompress" / ("all-" + std::to_string(k) + ".bin"),
                with_index(static_cast<std::uint16_t>(k), all));
  }
  write_bytes(root / "archive_reader" / "all.92s.bin", archive_file(programs, true, "all.92s"));
  write_bytes(root / "archive_reader" / "all-no-comments.92s.bin", archive_file(programs, false, "all.92s"));
  write_bytes(root / "c_api_open" / "all.92s.bin", archive_file(programs, true, "all.92s"));
  write_bytes(root / "c_api_open" / "all-no-comments.92s.bin", archive_file(programs, false, "all.92s"));
  write_bytes(root / "c_api_pack" / "all.bin", pack_input);
  pack_input[0] = 1;
  write_bytes(root / "c_api_pack" / "all-no-comments.bin", pack_input);
  // Command lines and response files as people write them.
  const std::pair<const char*, std::string> lines[] = {
      {"options.txt", "a.92p -n -x -q \"-omy games.92s\" -o out.92s -dout -l -t -f --version -? --help"},
      {"quotes.txt", "'single q' \"double \\\" q\" x\"y z\"w \"\" '' *.92p [a-c]?.92p \"[x]\"*"},
      {"windows.txt", "\"C:\\Program Files\\prgpack.exe\" games\\*.92p \"a b\"c d a\\\\\"b c\" \"\"\"*\"\"\""},
      {"utf16.txt", std::string("\xFF\xFE" "a\0 \0-\0n\0", 10)},
      {"bom.txt", "\xEF\xBB\xBF" "-ox.92s caf\xC3\xA9.92p"},
  };
  for (const auto& [name, text] : lines) write_bytes(root / "arguments" / name, Bytes(text.begin(), text.end()));

  Bytes joined;
  std::vector<std::uint8_t> shares;
  for (const auto& program : programs) {
    joined.insert(joined.end(), program.data.begin(), program.data.end());
    shares.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(255, program.data.size() / 16 + 1)));
  }
  write_bytes(root / "round_trip" / "all.bin", round_trip_input(shares, joined));
  // Shapes no program has: runs, an empty stream between two, a single byte
  // value, and the most streams there can be.
  Bytes runs;
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), static_cast<std::size_t>(1 + i % 35), static_cast<std::uint8_t>(i % 3));
  write_bytes(root / "round_trip" / "runs.bin", round_trip_input({1}, runs));
  write_bytes(root / "round_trip" / "empty-between.bin", round_trip_input({3, 0, 3}, runs));
  write_bytes(root / "round_trip" / "one-symbol.bin", round_trip_input({1, 1}, Bytes(100, 0x4E)));
  write_bytes(root / "round_trip" / "max-streams.bin",
              round_trip_input(std::vector<std::uint8_t>(256, 1), Bytes(joined.begin(), joined.begin() + 600)));
  return 0;
}
