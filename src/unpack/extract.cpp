#include "unpack/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_io.h"
#include "input/program_file.h"

namespace prgpack::unpack {

namespace {

bool unsafe_byte(unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7F; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Moves `from` to `to` within the directory unless `to` exists. Where the
// file system cannot rename without replacing, a hard link does the same.
int rename_no_replace(int dir_fd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (::linkat(dir_fd, from, dir_fd, to, 0) != 0) return -1;
  ::unlinkat(dir_fd, from, 0);
  return 0;
}

}  // namespace

std::vector<std::uint8_t> program_file_bytes(const ProgramEntry& program) {
  const std::string_view name = program.name_text();
  std::array<std::uint8_t, input::TIGL_NAME_SIZE> name_field{};
  std::copy_n(name.begin(), std::min(name.size(), name_field.size()), name_field.begin());
  return input::single_variable_file(PROGRAM_FILE_COMMENT, name_field, PROGRAM_TYPE, program.data);
}

namespace {

// The name with every unsafe byte replaced; names that a file system gives
// a meaning of its own ("", ".", "..") become underscores.
std::string safe_stem(std::string_view name) {
  std::string stem;
  if (name.empty() || name == "." || name == "..") {
    stem.append(std::max<std::size_t>(name.size(), 1), '_');
    return stem;
  }
  for (const char c : name) stem.push_back(unsafe_byte(static_cast<unsigned char>(c)) ? '_' : c);
  return stem;
}

}  // namespace

FileName choose_file_name(std::string_view name, std::vector<std::string>& taken) {
  FileName result;
  result.stem = safe_stem(name);
  if (result.stem != name) result.fix = NameFix::unsafe;

  const auto is_taken = [&taken](const std::string& stem) {
    return std::find(taken.begin(), taken.end(), lower(stem)) != taken.end();
  };
  if (is_taken(result.stem)) {
    const std::string base = result.stem;
    for (int n = 1; is_taken(result.stem); ++n) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "~%d", n);
      result.stem = base;
      result.stem.append(suffix);
    }
    result.fix = NameFix::taken;
  }
  taken.push_back(lower(result.stem));
  return result;
}

std::string write_into_directory(int dir_fd, const std::string& file_name,
                                 std::span<const std::uint8_t> bytes, bool overwrite) {
  // A temporary name of our own beside the target; O_EXCL and O_NOFOLLOW
  // make sure it is a new file in this directory and nothing else.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".prgunpack-%ld-%d", static_cast<long>(::getpid()), attempt);
    temp = name;
    fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::strerror(errno);

  bool ok = write_all(fd, bytes);
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    const int moved = overwrite ? ::renameat(dir_fd, temp.c_str(), dir_fd, file_name.c_str())
                                : rename_no_replace(dir_fd, temp.c_str(), file_name.c_str());
    if (moved != 0) {
      ok = false;
      saved = errno;
    }
  }
  if (!ok) {
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return std::strerror(saved);
  }
  return {};
}

}  // namespace prgpack::unpack
