// A scratch directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace prgpack::test {

// Makes a uniquely named directory under the system's temporary directory, hands out paths in it
// and deletes the whole tree when the object dies. The free functions below read and write whole
// files as bytes. The last one checks the shape of a time stamp.
class TempDir {
 public:
  TempDir() {
    // Outside a running test current_test_info is null, and the name falls back to "test".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("prgpack-") + (info ? info->name() : "test") + "-XXXXXX";
    std::string pattern = (std::filesystem::temp_directory_path() / leaf).string();
#ifdef _WIN32
    // No mkdtemp: random names until create_directory makes a new one.
    std::random_device random;
    while (path_.empty()) {
      // The six X's are cut off and replaced by random characters; create_directory returns false
      // for a name that exists, and the loop tries another.
      std::string name = pattern.substr(0, pattern.size() - 6);
      for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
      if (std::filesystem::create_directory(name)) path_ = name;
    }
#else
    // mkdtemp overwrites the X's in place, so `pattern` holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
  }
  ~TempDir() {
    // Given an error_code, remove_all reports failures there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& leaf) const { return (path_ / leaf).string(); }

  // Names of the directory's entries, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  // A file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// True when the 24 characters look like "Fri Mar  5 14:07:09 1999".
inline bool is_time_stamp(const std::string& text) {
  static const std::string weekdays = "SunMonTueWedThuFriSat";
  static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Checked first, since the fixed positions below reach index 23.
  if (text.size() != 24) return false;
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  const auto in_list = [](const std::string& list, const std::string& word) {
    const auto at = list.find(word);
    // A name counts only on a three-letter boundary: "Mon" is found at 3, "unM" at 1.
    return at != std::string::npos && at % 3 == 0;
  };
  return in_list(weekdays, text.substr(0, 3)) && text[3] == ' ' && in_list(months, text.substr(4, 3)) &&
         text[7] == ' ' && (text[8] == ' ' || (text[8] >= '1' && text[8] <= '3')) && digit(9) &&
         text[10] == ' ' && digit(11) && digit(12) && text[13] == ':' && digit(14) && digit(15) &&
         text[16] == ':' && digit(17) && digit(18) && text[19] == ' ' && digit(20) && digit(21) &&
         digit(22) && digit(23);
}

}  // namespace prgpack::test
