/*
 * Checks the code that wraps an image in a TI-92 string file and puts it on disk, from the pure
 * helpers up to real writes. The first tests cover how a variable name is cut from a path and how
 * a time becomes a 24-character stamp; the byte layout tests then use a fixed time so that each
 * byte can be predicted. The write tests go through write_string_file, which stamps the current
 * time, so they compare sizes or copy the stamp across before comparing contents. Fixed overhead
 * is 93 bytes, which explains sizes such as 94 for a one-byte image.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "archive_support.h"
#include "core/stamp.h"
#include "fixtures.h"
#include "platform/safe_write.h"
#include "temp_dir.h"
#include "tigl/string_file.h"

namespace prgpack::tigl {
namespace {

using Bytes = std::vector<std::uint8_t>;
using core::archive_time;
using core::source_date_epoch_seconds;

// How prgpack writes an archive's file: its bytes, stamped now, replacing
// the file through the safe writer. 0 when written, else 1 with the
// system's reason in errno.
int write_string_file(const Bytes& image, const char* path) {
  // The image is built whole in memory first, so one that is refused returns here before the path
  // is touched. errno is set only on the write failure below.
  const Result<Bytes> bytes = string_file_bytes(image, path, core::stamp_now());
  if (!bytes) return 1;
  const Status written = platform::replace_file(path, *bytes);
  if (written) return 0;
  errno = written.error().system_error;
  return 1;
}

using test::fifth_of_march_1999;

// The name starts after the last '/', '\' or ':', and only the last dot becomes a zero byte, so
// "a.b.c" keeps its first dot. The result is cut or zero-padded to eight bytes: "games.92s" loses
// its final "s", and "longername.92s" fills all eight with no terminator.
TEST(VariableName, DerivedFromPath) {
  struct Case {
    const char* path;
    std::array<std::uint8_t, 8> name;
  };
  const Case cases[] = {
      {"OUT.92S", {'O', 'U', 'T', 0, '9', '2', 'S', 0}},
      {"C:\\PROGS\\games.92s", {'g', 'a', 'm', 'e', 's', 0, '9', '2'}},
      {"longername.92s", {'l', 'o', 'n', 'g', 'e', 'r', 'n', 'a'}},
      {"a.b.c", {'a', '.', 'b', 0, 'c', 0, 0, 0}},
      {"dir/sub\\x:y.92s", {'y', 0, '9', '2', 's', 0, 0, 0}},
      {"c:/work/out.92s", {'o', 'u', 't', 0, '9', '2', 's', 0}},
      {".92s", {0, '9', '2', 's', 0, 0, 0, 0}},
      {"Mixed", {'M', 'i', 'x', 'e', 'd', 0, 0, 0}},
      {"dir/", {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(variable_name_from_path(c.path), c.name) << c.path;
}

TEST(TimeStamp, ClassicForm) {
  std::tm t = fifth_of_march_1999();
  EXPECT_EQ(time_stamp(t), "Fri Mar  5 14:07:09 1999");
  t.tm_mday = 25;
  t.tm_mon = 11;
  // 25 December 1999 was a Saturday, so expecting "Sun" shows that the weekday is taken from
  // tm_wday and not worked out from the date.
  t.tm_wday = 0;
  t.tm_hour = 0;
  EXPECT_EQ(time_stamp(t), "Sun Dec 25 00:07:09 1999");
  t.tm_year = 12345 - 1900;  // still 24 characters
  EXPECT_EQ(time_stamp(t).size(), 24u);
}

// utc_time agrees with gmtime wherever gmtime goes, and the extreme counts
// (INT64_MIN overflowed once, under UBSan a failure) give fields in range.
TEST(UtcTime, AgreesWithGmtimeAndTakesEveryCount) {
  // The list takes in both sides of the epoch, a leap day in 2000, 1 March 1900 (a century year
  // without one), and the seconds either side of the ends of years 0 and 9999.
  const std::int64_t agreeing[] = {0, -1, 920642829, 951782400, -2203891200, 253402300799, 253402300800,
                                   -62135596800, -62135596801, 67767976233316800};
  for (const std::int64_t seconds : agreeing) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm expected{};
    ASSERT_NE(::gmtime_r(&t, &expected), nullptr) << seconds;
    // gmtime_r gives the full year, so it is reduced before comparing: year 10000 becomes 0.
    // Adding 10000 and reducing again keeps the result non-negative, because % in C++ keeps the
    // sign of a negative year.
    expected.tm_year = ((expected.tm_year + 1900) % 10000 + 10000) % 10000 - 1900;  // the year modulo 10000
    EXPECT_EQ(time_stamp(utc_time(seconds)), time_stamp(expected)) << seconds;
  }
  // These counts lie some 292 billion years from the epoch, beyond what an int tm_year can hold,
  // so gmtime_r cannot supply an expected value and only the field ranges are checked.
  for (const std::int64_t seconds : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min() + 86399}) {
    const std::tm t = utc_time(seconds);
    EXPECT_TRUE(t.tm_sec >= 0 && t.tm_sec < 60 && t.tm_min >= 0 && t.tm_min < 60 && t.tm_hour >= 0 &&
                t.tm_hour < 24 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_mon >= 0 && t.tm_mon < 12 &&
                t.tm_wday >= 0 && t.tm_wday < 7 && t.tm_year + 1900 >= 0 && t.tm_year + 1900 < 10000)
        << seconds << ": " << time_stamp(t);
  }
}

// Digits alone are accepted, leading zeros included, up to the last second that has a four-digit
// year. Signs, spaces, a trailing newline and an empty value all give nullopt, which stays
// distinct from a valid 0.
TEST(SourceDateEpoch, OnlyAPlainDecimalNumberOfSecondsCounts) {
  struct Case {
    const char* value;
    std::optional<std::time_t> seconds;
  };
  const Case cases[] = {
      {"920642829", 920642829},
      {"0", 0},
      {"000920642829", 920642829},
      {"253402300799", 253402300799},  // the last second of the year 9999
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"253402300800", std::nullopt},  // a five-digit year
      {"99999999999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+920642829", std::nullopt},
      {" 920642829", std::nullopt},
      {"920642829 ", std::nullopt},
      {"920642829\n", std::nullopt},
      {"920642829x", std::nullopt},
      {"9206.42829", std::nullopt},
      {"0x1F", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_date_epoch_seconds(c.value), c.seconds) << (c.value != nullptr ? c.value : "(unset)");
  }
}

TEST(ArchiveTime, SourceDateEpochIsThatMomentInUtc) {
  struct Case {
    const char* value;
    const char* stamp;
  };
  const Case cases[] = {
      {"920642829", "Fri Mar  5 14:07:09 1999"},
      {"0", "Thu Jan  1 00:00:00 1970"},
      {"951782400", "Tue Feb 29 00:00:00 2000"},
      {"253402300799", "Fri Dec 31 23:59:59 9999"},
  };
  // Neither the clock nor the time zone matters.
  const char* zone = std::getenv("TZ");
  // The value is copied because the setenv calls below may invalidate the pointer getenv returned.
  // After that, zone serves only to tell an unset TZ from an empty one.
  const std::string saved = zone != nullptr ? zone : "";
  // POSIX zone offsets count westward, so XYZ-14 is 14 hours ahead of UTC and ABC+12 is 12 hours
  // behind.
  for (const char* tz : {"UTC0", "XYZ-14", "ABC+12"}) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    for (const Case& c : cases) {
      EXPECT_EQ(time_stamp(archive_time(c.value, 1234567890)), c.stamp) << c.value << " " << tz;
      EXPECT_EQ(time_stamp(archive_time(c.value, 0)), c.stamp) << c.value << " " << tz;
    }
  }
  // A malformed value is ignored: the clock's local time, as without it.
  ::setenv("TZ", "ABC+12", 1);
  ::tzset();
  // The clock value is 14:07:09 UTC, which is 02:07:09 in the zone 12 hours behind, so a result in
  // UTC would fail here.
  for (const char* value : {static_cast<const char*>(nullptr), "", "12x", "-1", "253402300800"}) {
    EXPECT_EQ(time_stamp(archive_time(value, 920642829)), "Fri Mar  5 02:07:09 1999");
  }
  // The zone is shared by the whole process. An ASSERT in the loops above would return early and
  // leave it changed for later tests.
  if (zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(StringFileBytes, SingleByteImage) {
  const Bytes image = {0x41};
  const Bytes file = string_file_bytes(image, "dir/OUT.92S", fifth_of_march_1999()).value();
  Bytes expected = {'*', '*', 'T', 'I', '9', '2', '*', '*', 0x01, 0x00, 'm', 'a', 'i', 'n', 0, 0, 0, 0};
  const std::string comment = "Archive dated Fri Mar  5 14:07:09 1999";
  test::append(expected, comment);
  // The size field 0x5E is the whole file, 94 bytes. The big-endian length word 4 counts the image
  // byte and the 00 00 2D after it, and the little-endian checksum covers the length word too:
  // 0x04 + 0x41 + 0x2D = 0x72.
  test::append(expected, {0x00, 0x00, 0x01, 0x00, 0x52, 0x00, 0x00, 0x00,  // count, offset
                                   'O', 'U', 'T', 0, '9', '2', 'S', 0,             // name
                                   0x0C, 0x00, 0x00, 0x00, 0x5E, 0x00, 0x00, 0x00,  // type, size
                                   0xA5, 0x5A, 0x00, 0x00, 0x00, 0x00,              // data block
                                   0x00, 0x04, 0x41, 0x00, 0x00, 0x2D, 0x72, 0x00});
  EXPECT_EQ(file, expected);
  EXPECT_EQ(file.size(), 94u);
}

TEST(StringFileBytes, ChecksumWrapsAndLengthWordIsBigEndian) {
  const Bytes image(1000, 0xFF);
  const Bytes file = string_file_bytes(image, "x", fifth_of_march_1999()).value();
  ASSERT_EQ(file.size(), 1093u);
  EXPECT_EQ(file[86], 0x03);  // 1003
  EXPECT_EQ(file[87], 0xEB);
  EXPECT_EQ(file[76] | file[77] << 8, 1093);
  // The sum is 255283, which wraps to 58675 (0xE533). Unlike the length word, it is stored low
  // byte first.
  const unsigned sum = (1000u * 0xFF + 0x03 + 0xEB + 0x2D) & 0xFFFF;
  EXPECT_EQ(file[1091] | file[1092] << 8, static_cast<int>(sum));
}

TEST(WriteStringFile, WritesTheFile) {
  test::TempDir dir;
  const Bytes image = {0x41, 0x52, 0x43, 0x00};
  const std::string path = dir / "out.92s";
  ASSERT_EQ(write_string_file(image, path.c_str()), 0);
  Bytes written = test::read_file(path);
  ASSERT_EQ(written.size(), 97u);
  EXPECT_TRUE(test::is_time_stamp(std::string(written.begin() + 32, written.begin() + 56)));
  Bytes expected = string_file_bytes(image, path.c_str(), fifth_of_march_1999()).value();
  // Bytes 32 to 55 hold the stamp, after 18 header bytes and the 14 characters of "Archive dated
  // ". Taking them from the written file leaves every other byte to be compared exactly.
  std::copy(written.begin() + 32, written.begin() + 56, expected.begin() + 32);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.92s"});  // no scratch file left
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // umask can only be read by setting it, so it is cleared and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(WriteStringFile, ReplacesExistingFileKeepingItsMode) {
  test::TempDir dir;
  const std::string path = dir / "out.92s";
  test::write_file(path, Bytes(5000, 0x33));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(write_string_file(Bytes{0x01}, path.c_str()), 0);
  EXPECT_EQ(test::read_file(path).size(), 94u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WriteStringFile, WritesThroughSymbolicLink) {
  test::TempDir dir;
  const std::string target = dir / "real.92s";
  const std::string link = dir / "link.92s";
  test::write_file(target, Bytes(10, 0));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(write_string_file(Bytes{0x01}, link.c_str()), 0);
  // Renaming a new file over the link's own path would turn the link into a regular file, so both
  // the link and its target are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::read_file(target).size(), 94u);
}

TEST(WriteStringFile, SpecialFiles) {
  EXPECT_EQ(write_string_file(Bytes{0x01}, "/dev/null"), 0);
  // /dev/full opens normally but fails writes with ENOSPC. Clearing errno first keeps a stale
  // value from satisfying the check.
  errno = 0;
  EXPECT_EQ(write_string_file(Bytes{0x01}, "/dev/full"), 1);
  EXPECT_EQ(errno, ENOSPC);
}

TEST(WriteStringFile, RefusesDirectoriesAndMissingDirectories) {
  test::TempDir dir;
  errno = 0;
  EXPECT_EQ(write_string_file(Bytes{0x01}, dir.path().c_str()), 1);
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_EQ(write_string_file(Bytes{0x01}, (dir / "missing/out.92s").c_str()), 1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(WriteStringFile, RefusesImagesTheLengthWordCannotHold) {
  test::TempDir dir;
  const std::string path = dir / "big.92s";
  // The length word counts three bytes besides the image: 65533 + 3 = 65536 no longer fits in 16
  // bits, while 65532 + 3 = 65535 just does.
  const Result<Bytes> refused = string_file_bytes(Bytes(65533, 0), path, fifth_of_march_1999());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::archive_too_big);
  EXPECT_EQ(write_string_file(Bytes(65533, 0), path.c_str()), 1);
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_EQ(write_string_file(Bytes(65532, 0), path.c_str()), 0);
  EXPECT_EQ(test::read_file(path).size(), 65532u + 93u);
}

// Runs write_string_file in a child process whose file size limit makes the
// writes fail partway (as a full disk would); returns the child's errno, or
// 0 if the write succeeded.
int write_with_size_limit(const Bytes& image, const std::string& path, rlim_t limit) {
  // The limit is set in a child because an unprivileged process cannot raise its hard limit again,
  // and the parent still has files to write.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // By default SIGXFSZ would kill the child; once it is ignored, the write fails with EFBIG
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    const int result = write_string_file(image, path.c_str());
    ::_exit(result == 0 ? 0 : (errno & 0x7F) | 0x80);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child sets the top bit of its exit status on failure and puts errno in the low seven,
  // which are recovered here. A child that did not exit normally gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) & 0x7F : -1;
}

TEST(WriteStringFile, FailedWriteLeavesNoFileAndKeepsTheOldArchive) {
  test::TempDir dir;
  const Bytes image(4000, 0x5A);
  const std::string fresh = dir / "fresh.92s";
  EXPECT_EQ(write_with_size_limit(image, fresh, 1000), EFBIG);
  EXPECT_TRUE(dir.entries().empty());

  const std::string old = dir / "old.92s";
  const Bytes previous(3000, 0x77);
  test::write_file(old, previous);
  // The limit of 1000 is below the 4093 bytes needed, so the write stops partway. The old contents
  // must survive, and the directory listing shows that no scratch file stays behind.
  EXPECT_EQ(write_with_size_limit(image, old, 1000), EFBIG);
  EXPECT_EQ(test::read_file(old), previous);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.92s"});

  // The same image succeeds under a limit of 1 MiB, which shows that the small limit caused the
  // failures above.
  EXPECT_EQ(write_with_size_limit(image, old, 1 << 20), 0);
  EXPECT_EQ(test::read_file(old).size(), 4093u);
}

}  // namespace
}  // namespace prgpack::tigl
