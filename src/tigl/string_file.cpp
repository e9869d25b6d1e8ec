/*
 * Wraps an archive image in a TI-Graph Link string variable and takes the image back out of such a
 * file. For writing, the caller lays the image at STRING_IMAGE_OFFSET in a buffer of
 * string_file_size bytes; frame_string_file then has the bytes around it filled in, with a name
 * cut from the path and a dated comment from time_stamp. utc_time can supply the broken-down time
 * for that stamp. For reading, read_string_file holds the size fields against each other before it
 * uses them as offsets.
 */
#include "tigl/string_file.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/bytes.h"
#include "common/format.h"
#include "tigl/program_file.h"

namespace prgpack::tigl {

namespace {

constexpr std::string_view COMMENT_PREFIX = "Archive dated ";

// Rounds towards minus infinity where plain division rounds towards zero, so that moments before
// 1970 fall on the right day: floor_div(-1, 86400) is -1, not 0. This holds for a positive b only.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

// Keeps a broken-down time field inside the digits it is printed with.
int wrap(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

}  // namespace

std::array<std::uint8_t, 8> variable_name_from_path(std::string_view path) {
  // Each pass cuts at the last of one separator in what the pass before left, so the order of the
  // three does not matter.
  for (const char separator : {'/', '\\', ':'}) {
    const std::size_t cut = path.rfind(separator);
    if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  }
  std::array<std::uint8_t, 8> name{};
  std::copy_n(path.begin(), std::min(path.size(), name.size()), name.begin());
  // The search covers only the 8 bytes kept. Bytes behind the full stop stay: demo.92s becomes
  // demo, a zero byte and 92s, while archive.92s is first cut to 8 bytes and so ends in the zero
  // byte.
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
  // The widths add up to 3 + 1 + 3 + 3 + 1 + 8 + 1 + 4 = 24. The return relies on that, as it
  // takes TIME_STAMP_SIZE bytes without looking for the end of the text.
  std::snprintf(text, sizeof text, "%s %s%3d %02d:%02d:%02d %04d",
                weekday >= 0 && weekday < 7 ? WEEKDAYS[weekday] : "???",
                month >= 0 && month < 12 ? MONTHS[month] : "???", wrap(local_time.tm_mday, 100),
                wrap(local_time.tm_hour, 100), wrap(local_time.tm_min, 100),
                wrap(local_time.tm_sec, 100), wrap(local_time.tm_year + 1900, 10000));
  return std::string(text, TIME_STAMP_SIZE);
}

std::tm utc_time(std::int64_t seconds) {
  // The second of the day from the remainder, not from days * 86400, which
  // overflows for the earliest counts.
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t remainder = seconds % 86400;
  const std::int64_t second_of_day = remainder < 0 ? remainder + 86400 : remainder;
  // Civil date from a day number, in 400-year eras starting on 1 March.
  const std::int64_t z = days + 719468;
  // Day 0 gives z = 719468, era 4 and day_of_era 135080, then year_of_era 369, day_of_year 306 and
  // march_month 10: 1 January 1970.
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on the era's final day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // With March first, the leap day ends the year and cannot shift the start of a month. March is
  // 0, February 11.
  const std::int64_t march_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * march_month + 2) / 5 + 1;
  const std::int64_t month = march_month < 10 ? march_month + 3 : march_month - 9;  // 1..12
  // January and February close a year that began in March, so they belong to the next civil year.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  std::tm out{};
  // The year is folded before the cast because the earliest and latest counts give years that do
  // not fit an int.
  out.tm_year = static_cast<int>(year - floor_div(year, 10000) * 10000) - 1900;
  out.tm_mon = static_cast<int>(month - 1);
  out.tm_mday = static_cast<int>(day);
  out.tm_hour = static_cast<int>(second_of_day / 3600);
  out.tm_min = static_cast<int>(second_of_day / 60 % 60);
  out.tm_sec = static_cast<int>(second_of_day % 60);
  // Stays within 0 to 6 for negative days too: day -5 gives -5 + 7 + 4 = 6, a Saturday.
  out.tm_wday = static_cast<int>(days - floor_div(days + 4, 7) * 7 + 4);  // 1 January 1970: a Thursday
  return out;
}

Status frame_string_file(std::span<std::uint8_t> file, std::string_view path, const std::tm& time) {
  const std::size_t image_size = file.size() - STRING_FILE_OVERHEAD;
  if (image_size > MAX_STRING_IMAGE_SIZE) return Error{ErrorCode::archive_too_big, MSG_IMAGE_TOO_BIG_FOR_STRING};
  try {
    // The variable: its big-endian length word, the image directly behind
    // it, then 00 00 and the string tag.
    write_be16(file, STRING_LENGTH_OFFSET, static_cast<std::uint32_t>(image_size + STRING_TAIL_SIZE));
    const std::size_t tail = STRING_IMAGE_OFFSET + image_size;
    file[tail] = 0;
    file[tail + 1] = 0;
    file[tail + 2] = STRING_TAG;
    const std::string comment = std::string(COMMENT_PREFIX) + time_stamp(time);
    // Comes last because the checksum runs from the length word to the tag, so those bytes must be
    // in place first. If memory runs out while the comment is built, they have already been
    // written.
    frame_single_variable(file, comment, variable_name_from_path(path), STRING_TYPE);
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
  return {};
}

Error damaged_archive(std::string message) { return Error{ErrorCode::bad_archive, std::move(message)}; }

Result<std::vector<std::uint8_t>> read_string_file(std::span<const std::uint8_t> file) {
  if (!has_tigl_signature(file)) {
    return damaged_archive(MSG_NOT_TIGL);
  }
  if (file.size() < STRING_IMAGE_OFFSET) return damaged_archive(MSG_SHORT_HEADER);

  const std::uint32_t entries = read_le16(file, TIGL_ENTRY_COUNT_OFFSET);
  if (entries != 1) {
    return damaged_archive(format("The file holds %u variables (offset %zu); an archive is one string variable", entries,
                          TIGL_ENTRY_COUNT_OFFSET));
  }
  if (file[TIGL_TYPE_OFFSET] != STRING_TYPE) {
    return damaged_archive(format("Not a string variable: type %02X at offset %zu (a string is %02X)", file[TIGL_TYPE_OFFSET],
                          TIGL_TYPE_OFFSET, STRING_TYPE));
  }
  const std::uint32_t file_size = read_le32(file, TIGL_FILE_SIZE_OFFSET);
  // The lower limit also keeps the subtractions below from wrapping: 93 bytes, an empty image,
  // give an expected length of 3.
  if (file_size < STRING_FILE_OVERHEAD || file_size > MAX_STRING_FILE_SIZE) {
    return damaged_archive(format("Invalid file size %u in the TI-Graph Link header (offset %zu)", file_size,
                          TIGL_FILE_SIZE_OFFSET));
  }
  if (file_size > file.size()) {
    return damaged_archive(format("Truncated file: the header (offset %zu) announces %u bytes, the file holds %zu",
                          TIGL_FILE_SIZE_OFFSET, file_size, file.size()));
  }
  // The length word counts the image and the 00 00 2D tail; the file adds
  // the header, the length word itself and the checksum.
  const std::uint32_t length = read_be16(file, STRING_LENGTH_OFFSET);
  const std::uint32_t expected_length = file_size - STRING_IMAGE_OFFSET - TIGL_CHECKSUM_SIZE;
  if (length != expected_length) {
    return damaged_archive(format("Variable length %u (offset %zu) does not match the file size, which gives %u", length,
                          STRING_LENGTH_OFFSET, expected_length));
  }
  const std::size_t image_size = length - STRING_TAIL_SIZE;
  // An image of 166 bytes makes a file of 259: the length word holds 169, the tail is at 254 and
  // the checksum at 257.
  const std::size_t tail = STRING_IMAGE_OFFSET + image_size;
  const std::size_t checksum_at = tail + STRING_TAIL_SIZE;
  const std::uint32_t stored = read_le16(file, checksum_at);
  const std::uint32_t computed = byte_sum16(file.subspan(STRING_LENGTH_OFFSET, checksum_at - STRING_LENGTH_OFFSET));
  if (stored != computed) {
    return damaged_archive(format("Invalid checksum (offset %zu): stored %04X, computed %04X", checksum_at, stored, computed));
  }
  if (file[tail] != 0 || file[tail + 1] != 0 || file[tail + 2] != STRING_TAG) {
    return damaged_archive(format("The string variable does not end in 00 00 2D (offset %zu)", tail));
  }
  try {
    return std::vector<std::uint8_t>(file.begin() + STRING_IMAGE_OFFSET, file.begin() + static_cast<std::ptrdiff_t>(tail));
  } catch (const std::bad_alloc&) {
    return no_memory_error();
  }
}

}  // namespace prgpack::tigl
