#include "tigl/string_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/safe_write.h"
#include "tigl/program_file.h"

namespace prgpack::archive {

namespace {

constexpr std::string_view COMMENT_PREFIX = "Archive dated ";

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

// Keeps a broken-down time field inside the digits it is printed with.
int wrap(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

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

std::tm utc_time(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t second_of_day = seconds - days * 86400;
  // Civil date from a day number, in 400-year eras starting on 1 March.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t march_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * march_month + 2) / 5 + 1;
  const std::int64_t month = march_month < 10 ? march_month + 3 : march_month - 9;  // 1..12
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  std::tm out{};
  out.tm_year = static_cast<int>(year - floor_div(year, 10000) * 10000) - 1900;
  out.tm_mon = static_cast<int>(month - 1);
  out.tm_mday = static_cast<int>(day);
  out.tm_hour = static_cast<int>(second_of_day / 3600);
  out.tm_min = static_cast<int>(second_of_day / 60 % 60);
  out.tm_sec = static_cast<int>(second_of_day % 60);
  out.tm_wday = static_cast<int>(days - floor_div(days + 4, 7) * 7 + 4);  // 1 January 1970: a Thursday
  return out;
}

std::optional<std::time_t> source_date_epoch_seconds(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::int64_t seconds = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    seconds = seconds * 10 + (*c - '0');
    // Checked at every digit, so the sum never overflows.
    if (seconds > MAX_STAMP_SECONDS) return std::nullopt;
  }
  if (seconds > std::numeric_limits<std::time_t>::max()) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

std::tm archive_time(const char* source_date_epoch, std::time_t now) {
  if (const std::optional<std::time_t> fixed = source_date_epoch_seconds(source_date_epoch)) {
    return utc_time(*fixed);
  }
  std::tm broken_down{};
  if (!local_time(now, broken_down)) broken_down = std::tm{};
  return broken_down;
}

std::tm stamp_now() { return archive_time(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr)); }

std::vector<std::uint8_t> string_file_bytes(std::span<const std::uint8_t> image, const char* path,
                                            const std::tm& local_time) {
  // The variable: its big-endian length word, the image directly behind it,
  // then 00 00 and the string tag.
  constexpr std::size_t IMAGE_AT = STRING_IMAGE_OFFSET - STRING_LENGTH_OFFSET;
  std::vector<std::uint8_t> variable(IMAGE_AT + image.size() + STRING_TAIL_SIZE, 0);
  write_be16(variable, 0, static_cast<std::uint32_t>(image.size() + STRING_TAIL_SIZE));
  std::copy(image.begin(), image.end(), variable.begin() + IMAGE_AT);
  variable.back() = STRING_TAG;
  const std::string comment = std::string(COMMENT_PREFIX) + time_stamp(local_time);
  return input::single_variable_file(comment, variable_name_from_path(path), STRING_TYPE, variable);
}

int write_string_file(std::span<const std::uint8_t> image, const char* path) {
  // The time stamped into the file is taken before the file is opened.
  const std::tm local_time = stamp_now();
  if (image.size() > MAX_STRING_IMAGE_SIZE) {
    set_last_system_error(SYSTEM_ERROR_FILE_TOO_BIG);
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = string_file_bytes(image, path, local_time);
  } catch (const std::bad_alloc&) {
    set_last_system_error(SYSTEM_ERROR_NO_MEMORY);
    return 1;
  }
  const int error = replace_file(path, bytes);
  set_last_system_error(error);
  return error == 0 ? 0 : 1;
}

}  // namespace prgpack::archive
