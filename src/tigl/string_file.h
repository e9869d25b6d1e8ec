// Writer of the output file: a TI-Graph Link file holding one TI-92 string
// variable whose body is the archive image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tigl/layout.h"

namespace prgpack::archive {

inline constexpr std::uint8_t STRING_TYPE = 0x0C;
inline constexpr std::uint8_t STRING_TAG = 0x2D;
// The string variable's data: a big-endian length word, the image, and the
// three tail bytes 00 00 STRING_TAG, which the length word counts too.
inline constexpr std::size_t STRING_LENGTH_OFFSET = input::TIGL_HEADER_SIZE;
inline constexpr std::size_t STRING_IMAGE_OFFSET = STRING_LENGTH_OFFSET + 2;
inline constexpr std::size_t STRING_TAIL_SIZE = 3;
inline constexpr std::size_t MAX_STRING_IMAGE_SIZE = 0xFFFF - STRING_TAIL_SIZE;
// File bytes beside the image: header, length word, tail and checksum.
inline constexpr std::size_t STRING_FILE_OVERHEAD =
    STRING_IMAGE_OFFSET + STRING_TAIL_SIZE + input::TIGL_CHECKSUM_SIZE;
static_assert(STRING_FILE_OVERHEAD == 93);
inline constexpr std::size_t TIME_STAMP_SIZE = 24;

// The 8-byte variable name derived from the output path: what follows the
// last slash, backslash and colon, cut to 8 bytes and zero-filled, with the
// last full stop among them replaced by a zero byte.
std::array<std::uint8_t, 8> variable_name_from_path(std::string_view path);

// "Fri Mar  5 14:07:09 1999": always exactly 24 characters.
std::string time_stamp(const std::tm& local_time);

// The latest moment whose stamp shows its own year: Fri Dec 31 23:59:59 9999 UTC.
inline constexpr std::int64_t MAX_STAMP_SECONDS = 253402300799;

// The broken-down UTC time of a count of seconds since 1970, for any count
// (the proleptic Gregorian calendar; the year is kept modulo 10000, all the
// time stamp shows of it). The same on every system, whatever range its
// own gmtime covers.
std::tm utc_time(std::int64_t seconds);

// The seconds a SOURCE_DATE_EPOCH value names: one or more decimal digits
// and nothing else, at most MAX_STAMP_SECONDS. Anything else (null, empty,
// a sign, white space, a fraction, trailing bytes, a larger number) names
// nothing.
std::optional<std::time_t> source_date_epoch_seconds(const char* value);

// The moment stamped into the archive, broken down: the SOURCE_DATE_EPOCH
// value `source_date_epoch` (null when unset) in UTC when it names one, so
// that the same inputs give the same file at any time and in any time zone;
// otherwise `now` in local time.
std::tm archive_time(const char* source_date_epoch, std::time_t now);

// The moment a run stamps into its archive: archive_time of the
// environment's SOURCE_DATE_EPOCH and the clock now.
std::tm stamp_now();

// The whole output file for an image of at most MAX_STRING_IMAGE_SIZE bytes.
std::vector<std::uint8_t> string_file_bytes(std::span<const std::uint8_t> image, const char* path,
                                            const std::tm& local_time);

// Writes the output file, stamped with stamp_now(). Returns 0 when it was
// written whole and 1 when it was not, with last_system_error() (errno on
// POSIX systems) telling why. A failed run leaves no partial file: the file
// is written beside the target and renamed over it once complete
// (replace_file).
int write_string_file(std::span<const std::uint8_t> image, const char* path);

}  // namespace prgpack::archive
