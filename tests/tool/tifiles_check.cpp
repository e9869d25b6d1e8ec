// Checks with libtifiles (the TI file library of the TiLP link software)
// that each file named on the command line is a TI-92 file holding exactly
// one string or program variable, whose data libtifiles reads as the file
// stores them and whose stored checksum matches the sum over the data.
// libtifiles itself only warns on a checksum mismatch, so the sums are
// compared here. Exit status 0 when every file passes.
// The library's headers are C and use the C99 `restrict` qualifier.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t TI92_STRING = 0x0C;
constexpr std::uint8_t TI92_PROGRAM = 0x12;

bool check(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> raw(std::istreambuf_iterator<char>(in), {});
  if (raw.size() < 90) {
    std::fprintf(stderr, "%s: too short\n", path);
    return false;
  }
  FileContent* content = tifiles_content_create_regular(CALC_TI92);
  if (content == nullptr || tifiles_file_read_regular(path, content) != 0) {
    std::fprintf(stderr, "%s: libtifiles refuses the file\n", path);
    if (content != nullptr) tifiles_content_delete_regular(content);
    return false;
  }
  bool ok = true;
  const auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s: %s\n", path, what);
    ok = false;
  };
  if (content->model != CALC_TI92) fail("not a TI-92 file");
  if (content->num_entries != 1 || content->entries == nullptr || content->entries[0] == nullptr) {
    fail("not exactly one variable");
  } else {
    const VarEntry* entry = content->entries[0];
    if (entry->type != TI92_STRING && entry->type != TI92_PROGRAM) fail("neither a string nor a program");
    // The variable's data run from offset 86 up to the 2 checksum bytes.
    const std::vector<std::uint8_t> data(raw.begin() + 86, raw.end() - 2);
    if (entry->size != data.size() ||
        !std::equal(data.begin(), data.end(), entry->data, entry->data + entry->size)) {
      fail("the variable's data differ from the file's");
    }
    std::uint16_t sum = 0;
    for (const std::uint8_t b : data) sum = static_cast<std::uint16_t>(sum + b);
    const std::uint16_t stored = static_cast<std::uint16_t>(raw[raw.size() - 2] | raw[raw.size() - 1] << 8);
    if (stored != sum) fail("stored checksum differs from the sum of the data");
    if (content->stored_checksum != stored) fail("libtifiles reads another stored checksum");
    if (content->checksum != sum) fail("libtifiles computes another checksum");
  }
  if (ok) std::printf("%s: one TI-92 variable, checksum %04X matches\n", path, content->stored_checksum);
  tifiles_content_delete_regular(content);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  tifiles_library_init();
  int failures = 0;
  for (int i = 1; i < argc; ++i) failures += check(argv[i]) ? 0 : 1;
  tifiles_library_exit();
  if (argc < 2) std::fprintf(stderr, "usage: tifiles_check FILE...\n");
  return failures == 0 && argc >= 2 ? 0 : 1;
}
