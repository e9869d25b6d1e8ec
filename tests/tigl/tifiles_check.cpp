// Checks with libtifiles (the TI file library of the TiLP link software)
// that each file named on the command line is a TI-92 file holding exactly
// one string or program variable, whose data libtifiles reads as the file
// stores them and whose stored checksum matches the sum over the data.
// libtifiles itself only warns on a checksum mismatch, so the sums are
// compared here. Exit status 0 when every file passes.
//
// With groups (TI-92 group files, .92g):
//   tifiles_check --make-group GROUP FILE...
//     groups the single-variable files into GROUP with tifiles_group_files;
//   tifiles_check --group GROUP [--folder NAME] FILE...
//     GROUP must be a group file holding, in its order, exactly the variables
//     of the single-variable files: each variable's name, type and data byte
//     for byte, its folder (NAME, or else the file's own), and every stored
//     checksum right (libtifiles' warning about a mismatch fails the check).
// The library's headers are C and use the C99 `restrict` qualifier.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t TI92_STRING = 0x0C;
constexpr std::uint8_t TI92_PROGRAM = 0x12;

struct ContentDeleter {
  void operator()(FileContent* content) const { tifiles_content_delete_regular(content); }
};
using Content = std::unique_ptr<FileContent, ContentDeleter>;

// The file read by libtifiles, or nothing when it refuses it.
Content read_regular(const char* path) {
  Content content(tifiles_content_create_regular(CALC_TI92));
  if (content == nullptr) return nullptr;
  // On a failure the library has freed the content itself.
  if (tifiles_file_read_regular(path, content.get()) != 0) {
    static_cast<void>(content.release());
    return nullptr;
  }
  return content;
}

bool check(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> raw(std::istreambuf_iterator<char>(in), {});
  if (raw.size() < 90) {
    std::fprintf(stderr, "%s: too short\n", path);
    return false;
  }
  const Content content = read_regular(path);
  if (content == nullptr) {
    std::fprintf(stderr, "%s: libtifiles refuses the file\n", path);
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
  return ok;
}

// libtifiles' warnings (a checksum mismatch among them), counted.
int warnings = 0;

void count_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  std::fprintf(stderr, "libtifiles: %s\n", message);
  ++warnings;
}

int make_group(char** files, const char* group) {
  if (tifiles_group_files(files, group) != 0) {
    std::fprintf(stderr, "%s: libtifiles could not group the files\n", group);
    return 1;
  }
  std::printf("%s: grouped by libtifiles\n", group);
  return 0;
}

int check_group(const char* group, const char* folder, char** files, int file_count) {
  bool ok = true;
  const auto fail = [&](int i, const char* what) {
    std::fprintf(stderr, "%s: variable %d: %s\n", group, i + 1, what);
    ok = false;
  };
  if (!tifiles_file_is_group(group)) {
    std::fprintf(stderr, "%s: libtifiles does not take it for a group file\n", group);
    return 1;
  }
  const int warnings_before = warnings;
  const Content content = read_regular(group);
  if (content == nullptr) {
    std::fprintf(stderr, "%s: libtifiles refuses the file\n", group);
    return 1;
  }
  if (warnings != warnings_before) ok = false;  // a stored checksum that is wrong
  if (content->model != CALC_TI92) {
    std::fprintf(stderr, "%s: not a TI-92 file\n", group);
    ok = false;
  }
  if (content->checksum != content->stored_checksum) {
    std::fprintf(stderr, "%s: the stored checksums differ from the sums of the data\n", group);
    ok = false;
  }
  if (content->num_entries != static_cast<unsigned>(file_count)) {
    std::fprintf(stderr, "%s: %u variables, not %d\n", group, content->num_entries, file_count);
    return 1;
  }
  for (int i = 0; i < file_count; ++i) {
    const Content single = read_regular(files[i]);
    if (single == nullptr || single->num_entries != 1) {
      std::fprintf(stderr, "%s: not a single-variable file libtifiles reads\n", files[i]);
      return 1;
    }
    const VarEntry* want = single->entries[0];
    const VarEntry* got = content->entries[i];
    if (std::strcmp(got->name, want->name) != 0) fail(i, "another name");
    if (std::strcmp(got->folder, folder != nullptr ? folder : want->folder) != 0) fail(i, "another folder");
    if (got->type != want->type) fail(i, "another type");
    if (got->size != want->size || !std::equal(want->data, want->data + want->size, got->data)) {
      fail(i, "other data");
    }
  }
  if (ok) std::printf("%s: %d TI-92 variables as in the files, checksums match\n", group, file_count);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_log_set_handler("tifiles", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                    count_warning, nullptr);
  tifiles_library_init();
  int status = 1;
  if (argc >= 4 && std::strcmp(argv[1], "--make-group") == 0) {
    status = make_group(argv + 3, argv[2]);
  } else if (argc >= 4 && std::strcmp(argv[1], "--group") == 0) {
    const bool named = argc >= 6 && std::strcmp(argv[3], "--folder") == 0;
    status = named ? check_group(argv[2], argv[4], argv + 5, argc - 5) : check_group(argv[2], nullptr, argv + 3, argc - 3);
  } else if (argc >= 2 && argv[1][0] != '-') {
    int failures = 0;
    for (int i = 1; i < argc; ++i) failures += check(argv[i]) ? 0 : 1;
    status = failures == 0 ? 0 : 1;
  } else {
    std::fprintf(stderr,
                 "usage: tifiles_check FILE...\n"
                 "       tifiles_check --make-group GROUP FILE...\n"
                 "       tifiles_check --group GROUP [--folder NAME] FILE...\n");
  }
  tifiles_library_exit();
  return status;
}
