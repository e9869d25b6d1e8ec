// Packing through the C interface, as the page and every other caller of
// the library packs: the input is cut into files, each added with
// prgpack_packer_add_file, and the programs packed. A refusal must come with
// a message; a pack that succeeds must load again with prgpack_archive_load
// and give back every program byte for byte, with the packed sizes and the
// statistics it reported.
//
// Input layout: byte 0 holds the options (bit 0: leave the comments out;
// bit 1: add a second copy of the first file); then files, each as a
// 2-byte big-endian length and that many bytes (a short last one takes what
// is left).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "prgpack.h"

namespace {

using prgpack::fuzz::check;

// The 16 passes grow with the input; larger inputs only slow the fuzzer.
constexpr std::size_t LARGEST_INPUT = 96 * 1024;

struct Packer {
  prgpack_packer* p = prgpack_packer_new();
  ~Packer() { prgpack_packer_free(p); }
};
struct Archive {
  prgpack_archive* a = prgpack_archive_new();
  ~Archive() { prgpack_archive_free(a); }
};

void check_message(const char* message) {
  check(message != nullptr && *message != '\0');
  for (const char* c = message; *c != '\0'; ++c) check(*c != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > LARGEST_INPUT) return 0;
  const bool with_comments = (data[0] & 1) == 0;
  const bool twice = (data[0] & 2) != 0;
  Packer packer;
  check(packer.p != nullptr);
  prgpack_packer_set_threads(packer.p, 1);
  prgpack_packer_set_time(packer.p, 920642829);
  prgpack_packer_set_comments(packer.p, with_comments ? 1 : 0);

  std::vector<std::vector<std::uint8_t>> datas;  // each added program's variable data
  std::size_t at = 1;
  std::vector<std::pair<std::size_t, std::size_t>> files;
  while (at < size) {
    const std::size_t length = at + 1 < size ? static_cast<std::size_t>(data[at] << 8 | data[at + 1]) : 0;
    const std::size_t begin = std::min(size, at + 2);
    const std::size_t end = std::min(size, begin + length);
    files.emplace_back(begin, end);
    at = end;
  }
  if (twice && !files.empty()) files.push_back(files.front());
  for (const auto& [begin, end] : files) {
    const std::uint8_t none = 0;
    const std::uint8_t* bytes = begin == end ? &none : data + begin;
    const std::size_t before = prgpack_packer_count(packer.p);
    const int status = prgpack_packer_add_file(packer.p, bytes, end - begin);
    if (status != PRGPACK_OK) {
      check_message(prgpack_packer_message(packer.p));
      check(prgpack_packer_count(packer.p) == before);
      check(prgpack_packer_failed_index(packer.p) == before);
      continue;
    }
    check(prgpack_packer_count(packer.p) == before + 1);
    // The program's data: the file from its 86-byte header to its checksum.
    const std::size_t data_size = prgpack_packer_size(packer.p, before);
    check(86 + data_size + 2 <= end - begin);
    datas.emplace_back(bytes + 86, bytes + 86 + data_size);
  }

  uint8_t* out = nullptr;
  size_t out_size = 0;
  const int packed = prgpack_packer_pack(packer.p, "fuzz.92s", &out, &out_size);
  if (packed != PRGPACK_OK) {
    check(out == nullptr && out_size == 0);
    check_message(prgpack_packer_message(packer.p));
    check(*prgpack_packer_statistics(packer.p) == '\0');
    return 0;
  }
  check(!datas.empty() && datas.size() <= PRGPACK_MAX_PROGRAMS);
  check(prgpack_packer_image_size(packer.p) + 93 == out_size);
  check(std::strstr(prgpack_packer_transcript(packer.p), prgpack_packer_statistics(packer.p)) != nullptr);

  Archive archive;
  const int loaded = prgpack_archive_load(archive.a, out, out_size);
  check(loaded == PRGPACK_OK);
  check(prgpack_archive_count(archive.a) == datas.size());
  for (std::size_t i = 0; i < datas.size(); ++i) {
    const std::size_t place = prgpack_packer_position(packer.p, i);
    check(place < datas.size());
    uint8_t* program = nullptr;
    size_t program_size = 0;
    check(prgpack_archive_program_data(archive.a, place, &program, &program_size) == PRGPACK_OK);
    check(program_size == datas[i].size() && std::memcmp(program, datas[i].data(), program_size) == 0);
    prgpack_free(program);
    check(prgpack_archive_packed_size(archive.a, place) == prgpack_packer_packed_size(packer.p, i));
    check(std::strcmp(prgpack_archive_name(archive.a, place), prgpack_packer_name(packer.p, i)) == 0);
  }
  const char* listing = prgpack_archive_listing(archive.a, "fuzz.92s");
  check(listing != nullptr && std::strstr(listing, prgpack_packer_statistics(packer.p)) != nullptr);
  prgpack_free(out);
  return 0;
}
