#include "archive/string_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/file_io.h"
#include "input/program_file.h"

namespace prgpack::archive {

namespace {

constexpr std::array<std::uint8_t, 8> FOLDER_NAME = {'m', 'a', 'i', 'n', 0, 0, 0, 0};
constexpr std::string_view COMMENT_PREFIX = "Archive dated ";
constexpr std::uint32_t DATA_BLOCK_OFFSET = 82;
constexpr std::array<std::uint8_t, 6> DATA_BLOCK_START = {0xA5, 0x5A, 0x00, 0x00, 0x00, 0x00};

void put_le(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Keeps a broken-down time field inside the digits it is printed with.
int wrap(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

// Devices and pipes (such as /dev/null) cannot be replaced by a rename: they
// are written where they are.
int write_in_place(std::span<const std::uint8_t> bytes, const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  if (!write_all(fd, bytes)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return 1;
  }
  return ::close(fd) == 0 ? 0 : 1;
}

mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes a regular file through a temporary file in the same directory that
// is renamed over the target once complete, so that a failure leaves neither
// a partial file nor a damaged earlier archive behind.
int write_replacing(std::span<const std::uint8_t> bytes, const std::string& target, mode_t mode) {
  const std::size_t slash = target.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                     ".prgpack-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return 1;
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes);
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = saved;
    return 1;
  }
  return 0;
}

int write_file(std::span<const std::uint8_t> bytes, const char* path) {
  struct stat target_stat {};
  if (::stat(path, &target_stat) != 0) {
    if (errno != ENOENT) return 1;
    struct stat link_stat {};
    // A dangling symbolic link: let the open create what it points to.
    if (::lstat(path, &link_stat) == 0) return write_in_place(bytes, path);
    return write_replacing(bytes, path, default_file_mode());
  }
  if (S_ISDIR(target_stat.st_mode)) {
    errno = EISDIR;
    return 1;
  }
  if (!S_ISREG(target_stat.st_mode)) return write_in_place(bytes, path);
  // A file that could not be opened for writing must not be replaced either.
  if (::access(path, W_OK) != 0) return 1;
  // Replace the file a symbolic link points to, not the link.
  std::string target = path;
  if (char* resolved = ::realpath(path, nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  return write_replacing(bytes, target, target_stat.st_mode & 07777);
}

}  // namespace

std::array<std::uint8_t, 8> variable_name_from_path(std::string_view path) {
  for (const char separator : {'/', '\\', ':'}) {
    const std::size_t cut = path.rfind(separator);
    if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  }
  std::array<std::uint8_t, 8> name{};
  std::copy_n(path.begin(), std::min(path.size(), name.size()), name.begin());
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') {
      name[i] = 0;
      break;
    }
  }
  return name;
}

std::string time_stamp(const std::tm& local_time) {
  static constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int weekday = local_time.tm_wday;
  const int month = local_time.tm_mon;
  // Year and fields are folded into their widths so that the stamp keeps its
  // 24 characters whatever the clock says.
  char text[32];
  std::snprintf(text, sizeof text, "%s %s%3d %02d:%02d:%02d %04d",
                weekday >= 0 && weekday < 7 ? WEEKDAYS[weekday] : "???",
                month >= 0 && month < 12 ? MONTHS[month] : "???", wrap(local_time.tm_mday, 100),
                wrap(local_time.tm_hour, 100), wrap(local_time.tm_min, 100),
                wrap(local_time.tm_sec, 100), wrap(local_time.tm_year + 1900, 10000));
  return std::string(text, TIME_STAMP_SIZE);
}

std::vector<std::uint8_t> string_file_bytes(std::span<const std::uint8_t> image, const char* path,
                                            const std::tm& local_time) {
  const auto image_size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t variable_length = image_size + 3;
  std::vector<std::uint8_t> out(image.size() + STRING_FILE_OVERHEAD, 0);
  const auto put = [&out](std::size_t offset, auto first, auto last) {
    std::copy(first, last, out.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  put(0, input::TIGL_SIGNATURE.begin(), input::TIGL_SIGNATURE.end());
  put(10, FOLDER_NAME.begin(), FOLDER_NAME.end());
  put(18, COMMENT_PREFIX.begin(), COMMENT_PREFIX.end());
  const std::string stamp = time_stamp(local_time);
  put(18 + COMMENT_PREFIX.size(), stamp.begin(), stamp.end());
  // Offsets 56 and 57 end the 40-byte comment with two zero bytes.
  put_le(out, 58, 1, 2);  // one variable
  put_le(out, 60, DATA_BLOCK_OFFSET, 4);
  const auto name = variable_name_from_path(path);
  put(64, name.begin(), name.end());
  out[72] = STRING_TYPE;  // attribute and two zero bytes follow
  put_le(out, 76, image_size + static_cast<std::uint32_t>(STRING_FILE_OVERHEAD), 4);
  put(80, DATA_BLOCK_START.begin(), DATA_BLOCK_START.end());

  // The variable: big-endian length word, the image directly behind it, then
  // 00 00 and the string tag, and the checksum over all of these.
  out[86] = static_cast<std::uint8_t>(variable_length >> 8);
  out[87] = static_cast<std::uint8_t>(variable_length);
  put(88, image.begin(), image.end());
  out[90 + image.size()] = STRING_TAG;
  const std::uint16_t checksum =
      input::byte_sum16(std::span<const std::uint8_t>(out).subspan(86, image.size() + 5));
  put_le(out, 91 + image.size(), checksum, 2);
  return out;
}

int write_string_file(std::span<const std::uint8_t> image, const char* path) {
  // The time stamped into the file is taken before the file is opened.
  const std::time_t now = std::time(nullptr);
  std::tm local_time{};
  if (::localtime_r(&now, &local_time) == nullptr) local_time = std::tm{};
  if (image.size() > MAX_STRING_IMAGE_SIZE) {
    errno = EFBIG;
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = string_file_bytes(image, path, local_time);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return 1;
  }
  return write_file(bytes, path);
}

}  // namespace prgpack::archive
