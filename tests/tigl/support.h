// What the group file tests share: the sample files, the fields of a
// single-variable file read straight from its bytes, and small edits of a
// file's little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "temp_dir.h"
#include "tigl/group_file.h"
#include "tigl/program_entry.h"
#include "tigl/program_file.h"

namespace prgpack::test {

inline std::string data_path(const std::string& leaf) { return std::string(PRGPACK_TEST_DATA_DIR) + "/" + leaf; }

// The files of a folder of the test data ending in `extension`, sorted.
inline std::vector<std::string> data_files(const std::string& folder, const std::string& extension) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(data_path(folder))) {
    if (entry.path().extension() == extension) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The sample programs, as the program file reader reads them.
inline std::vector<ProgramEntry> sample_programs() {
  std::vector<ProgramEntry> programs;
  for (const std::string& path : data_files("programs", ".92p")) {
    Result<ProgramEntry> program = tigl::read_program_file(read_file(path));
    EXPECT_TRUE(program) << path;
    if (program) programs.push_back(std::move(program).value());
  }
  return programs;
}

// One variable of a single-variable file, its fields taken from the bytes
// where the file keeps them (not through the reader under test).
struct SingleFile {
  std::string folder;
  std::string name;
  std::uint8_t type = 0;
  Bytes data;
};

inline std::string field_text(const Bytes& file, std::size_t at) {
  std::string text(reinterpret_cast<const char*>(file.data()) + at, 8);
  return text.substr(0, text.find('\0'));
}

inline SingleFile single_file(const std::string& path) {
  const Bytes file = read_file(path);
  SingleFile single;
  single.folder = field_text(file, 10);
  single.name = field_text(file, 64);
  single.type = file.at(72);
  single.data.assign(file.begin() + 86, file.end() - 2);
  return single;
}

inline std::uint32_t le32_at(const Bytes& file, std::size_t at) {
  return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16) |
         static_cast<std::uint32_t>(file[at + 3]) << 24;
}

inline void put_le16(Bytes& file, std::size_t at, std::uint32_t value) {
  file[at] = static_cast<std::uint8_t>(value);
  file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_le32(Bytes& file, std::size_t at, std::uint32_t value) {
  put_le16(file, at, value);
  put_le16(file, at + 2, value >> 16);
}

// The variables of a group read back must be the single-variable files, in
// their order, each in `folder` (or the file's own folder when empty).
inline void expect_variables(const std::vector<tigl::GroupVariable>& variables, const std::vector<std::string>& files,
                      const std::string& folder = "") {
  ASSERT_EQ(variables.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SingleFile want = single_file(files[i]);
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(variables[i].folder_text(), folder.empty() ? want.folder : folder);
    EXPECT_EQ(variables[i].name_text(), want.name);
    EXPECT_EQ(variables[i].type, want.type);
    EXPECT_EQ(variables[i].attribute, 0);
    EXPECT_EQ(variables[i].data, want.data);
  }
}

}  // namespace prgpack::test
