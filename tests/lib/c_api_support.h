// What the tests of the C interface share: handles that free themselves,
// a pack in one call, the sample inputs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lib/prgpack.h"
#include "unpack_support.h"

namespace prgpack::test {

namespace fs = std::filesystem;

// Fri Mar  5 14:07:09 1999 UTC.
constexpr std::int64_t FIFTH_OF_MARCH_1999 = 920642829;

struct PackerFree {
  void operator()(prgpack_packer* p) const { prgpack_packer_free(p); }
};
struct ArchiveFree {
  void operator()(prgpack_archive* a) const { prgpack_archive_free(a); }
};
using Packer = std::unique_ptr<prgpack_packer, PackerFree>;
using Archive = std::unique_ptr<prgpack_archive, ArchiveFree>;

inline Packer new_packer() {
  Packer p(prgpack_packer_new());
  if (!p) throw std::bad_alloc();
  return p;
}

inline Archive new_archive() {
  Archive a(prgpack_archive_new());
  if (!a) throw std::bad_alloc();
  return a;
}

// A buffer from the library, copied and released.
inline Bytes take(uint8_t* buffer, size_t size) {
  Bytes bytes(buffer, buffer + size);
  prgpack_free(buffer);
  return bytes;
}

struct Packed {
  int status = -1;
  Bytes file;
  std::string message;
};

inline Packed pack(prgpack_packer* p, const char* name = "archive.92s") {
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  size_t size = 1;
  Packed result;
  result.status = prgpack_packer_pack(p, name, &out, &size);
  result.message = prgpack_packer_message(p);
  if (result.status == PRGPACK_OK) {
    result.file = take(out, size);
  } else {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
  }
  return result;
}

// A packer holding the files, with a fixed time.
inline Packer packer_of(const std::vector<Bytes>& files, bool with_comments = true, bool dense = false) {
  Packer p = new_packer();
  for (const Bytes& file : files) {
    EXPECT_EQ(prgpack_packer_add_file(p.get(), file.data(), file.size()), PRGPACK_OK)
        << prgpack_packer_message(p.get());
  }
  prgpack_packer_set_comments(p.get(), with_comments ? 1 : 0);
  prgpack_packer_set_dense(p.get(), dense ? 1 : 0);
  prgpack_packer_set_time(p.get(), FIFTH_OF_MARCH_1999);
  return p;
}

inline std::string last_line(const std::string& text) {
  const std::size_t end = text.empty() ? 0 : text.size() - 1;
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return start == std::string::npos ? text : text.substr(start + 1);
}

inline std::vector<std::string> example_paths() {
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(PRGUNPACK_EXAMPLES_DIR)) {
    if (e.path().extension() == ".92p") paths.push_back(e.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The real Fargo programs of tests/data/programs.
inline std::vector<std::string> sample_paths() {
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(fs::path(PRGUNPACK_TEST_DATA_DIR) / "programs")) {
    if (e.path().extension() == ".92p") paths.push_back(e.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Programs whose order and names test the archive's name order and the
// file names of the unpacker: equal names, a name that begins another, bytes
// of 128 and above, eight characters, unsafe and case-equal names.
inline std::vector<Bytes> tricky_programs() {
  return {
      program_file("zeta", Fargo::v1, "last by name"),
      program_file("same", Fargo::v2, "the first of two"),
      program_file("abc", Fargo::v1, ""),
      program_file("\xe9t\xe9", Fargo::v1, "caf\xe9"),
      program_file("same", Fargo::v1, "the second of two"),
      program_file("ab", Fargo::v2, "a prefix"),
      program_file("eightchr", Fargo::v2, "full name field"),
      program_file("a/b", Fargo::v1, "a slash"),
      program_file("Zeta", Fargo::v2, "case differs"),
  };
}

// What a tool printed on standard output below its banner.
inline std::string below_banner(const std::string& out) {
  const std::string banner_end = "-----\n\n";
  const std::size_t at = out.find(banner_end);
  return at == std::string::npos ? out : out.substr(at + banner_end.size());
}

inline std::vector<Bytes> read_all(const std::vector<std::string>& paths) {
  std::vector<Bytes> files;
  for (const std::string& path : paths) files.push_back(read_file(path));
  return files;
}

}  // namespace prgpack::test
