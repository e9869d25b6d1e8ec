// The long form of Windows paths, as plain string work on every system.
#include <gtest/gtest.h>

#include <string>

#include "platform/long_path.h"

namespace prgpack::platform {
namespace {

TEST(Utf16Length, CountsWhatWindowsCounts) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xC3\xA9\xE2\x82\xAC"), 2u);      // é €: one unit each
  EXPECT_EQ(utf16_length("\xF0\x9D\x84\x9E"), 2u);          // a surrogate pair
  EXPECT_EQ(utf16_length("\xFF" "a\xC3"), 3u);              // stray bytes: one each
}

TEST(ExtendedLengthPath, LongFullPathsGetTheLongForm) {
  const std::string folder(LONG_PATH_FROM, 'd');  // one component long enough on its own
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\" + folder + "\\games.92s", "\\\\?\\C:\\" + folder + "\\games.92s"},
      {"c:/" + folder + "/games.92s", "\\\\?\\c:\\" + folder + "\\games.92s"},
      {"C:\\\\" + folder + "\\/\\games.92s", "\\\\?\\C:\\" + folder + "\\games.92s"},
      {"C:\\" + folder + "\\.\\x\\..\\games.92s", "\\\\?\\C:\\" + folder + "\\games.92s"},
      {"C:\\..\\..\\" + folder, "\\\\?\\C:\\" + folder},  // ".." stops at the drive
      {"C:\\" + folder + "\\sub\\", "\\\\?\\C:\\" + folder + "\\sub\\"},
      {"\\\\server\\share\\" + folder + "\\a.92s", "\\\\?\\UNC\\server\\share\\" + folder + "\\a.92s"},
      {"//server/share/" + folder + "/../a.92s", "\\\\?\\UNC\\server\\share\\a.92s"},
      {"\\\\server\\share\\..\\..\\" + folder, "\\\\?\\UNC\\server\\share\\" + folder},  // nor above the share
      // As they are: already long, short, or not full.
      {"\\\\?\\C:\\" + folder + "\\.\\a", "\\\\?\\C:\\" + folder + "\\.\\a"},
      {"\\\\.\\pipe\\" + folder, "\\\\.\\pipe\\" + folder},
      {"C:\\short\\games.92s", "C:\\short\\games.92s"},
      {folder + "\\games.92s", folder + "\\games.92s"},
      {"\\" + folder + "\\games.92s", "\\" + folder + "\\games.92s"},
      {"C:" + folder + "\\games.92s", "C:" + folder + "\\games.92s"},
  };
  for (const Case& c : cases) EXPECT_EQ(extended_length_path(c.path), c.expected) << c.path;

  // The threshold counts UTF-16 units, not bytes.
  std::string accents;
  for (std::size_t i = 0; i < LONG_PATH_FROM - 4; ++i) accents += "\xC3\xA9";
  const std::string below = "C:\\" + accents;
  ASSERT_EQ(utf16_length(below), LONG_PATH_FROM - 1);
  EXPECT_EQ(extended_length_path(below), below);
  EXPECT_EQ(extended_length_path(below + "x"), "\\\\?\\" + below + "x");
}

TEST(IsFullWindowsPath, DriveShareOrLongForm) {
  for (const char* full : {"C:\\x", "z:/x", "\\\\server\\share", "//server/share", "\\\\?\\C:\\x", "\\\\.\\NUL"}) {
    EXPECT_TRUE(is_full_windows_path(full)) << full;
  }
  for (const char* relative : {"x", "C:x", "\\x", "/x", ".\\x", "..\\x", "", "\\\\", "C:"}) {
    EXPECT_FALSE(is_full_windows_path(relative)) << relative;
  }
}

}  // namespace
}  // namespace prgpack::platform
