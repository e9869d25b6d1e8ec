// Opening archives through the C interface, as the page and every other
// caller of the library reads them: prgpack_archive_load on arbitrary
// bytes, then everything the library gives of what it read. A refusal must
// come with a message and leave nothing beyond the sound programs to take
// out; everything given must keep the promises of the header.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "prgpack.h"

namespace {

using prgpack::fuzz::check;

struct Archive {
  prgpack_archive* a = prgpack_archive_new();
  ~Archive() { prgpack_archive_free(a); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Archive archive;
  check(archive.a != nullptr);
  const std::uint8_t none = 0;
  const int loaded = prgpack_archive_load(archive.a, size == 0 ? &none : data, size);
  const std::size_t count = prgpack_archive_count(archive.a);
  const std::size_t checked = prgpack_archive_checked(archive.a);
  check(checked <= count && count <= PRGPACK_MAX_PROGRAMS);
  check((loaded == PRGPACK_OK) == (count > 0 && checked == count));
  check(std::strcmp(prgpack_archive_load_message(archive.a), prgpack_archive_message(archive.a)) == 0);
  if (loaded != PRGPACK_OK) check(*prgpack_archive_message(archive.a) != '\0');
  if (count > 0) check(prgpack_archive_image_size(archive.a) + 93 <= size);

  for (std::size_t i = 0; i < count; ++i) {
    const char* name = prgpack_archive_name(archive.a, i);
    check(name != nullptr && std::strlen(name) <= PRGPACK_MAX_NAME);
    check(prgpack_archive_comment(archive.a, i) != nullptr);
    const char* file_name = prgpack_archive_file_name(archive.a, i);
    check(file_name != nullptr && std::strchr(file_name, '/') == nullptr);
    uint8_t* out = nullptr;
    size_t out_size = 0;
    const int given = prgpack_archive_program_file(archive.a, i, &out, &out_size);
    check((given == PRGPACK_OK) == (i < checked));
    if (given == PRGPACK_OK) {
      // The file holds the program's data between its header and checksum.
      check(out_size == 86 + prgpack_archive_size(archive.a, i) + 2);
      uint8_t* program = nullptr;
      size_t program_size = 0;
      check(prgpack_archive_program_data(archive.a, i, &program, &program_size) == PRGPACK_OK);
      check(program_size == prgpack_archive_size(archive.a, i));
      check(std::memcmp(program, out + 86, program_size) == 0);
      prgpack_free(program);
    } else {
      check(out == nullptr && out_size == 0);
    }
    prgpack_free(out);
  }
  check(prgpack_archive_listing(archive.a, "fuzz.92s") != nullptr);
  check(prgpack_archive_test_report(archive.a, "fuzz.92s") != nullptr);
  // The load's message outlives the calls since.
  if (loaded != PRGPACK_OK) check(*prgpack_archive_load_message(archive.a) != '\0');
  return 0;
}
