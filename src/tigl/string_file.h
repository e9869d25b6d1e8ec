// The TI-Graph Link string-variable file (.92s) that carries an archive: a
// TI-92 string variable whose text is the archive image. Writing it, and
// reading the image back out of it with every field checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tigl/layout.h"

namespace prgpack::tigl {

inline constexpr std::uint8_t STRING_TYPE = 0x0C;
inline constexpr std::uint8_t STRING_TAG = 0x2D;
// The string variable's data: a big-endian length word, the image, and the
// three tail bytes 00 00 STRING_TAG, which the length word counts too.
inline constexpr std::size_t STRING_LENGTH_OFFSET = TIGL_HEADER_SIZE;
inline constexpr std::size_t STRING_IMAGE_OFFSET = STRING_LENGTH_OFFSET + 2;
inline constexpr std::size_t STRING_TAIL_SIZE = 3;
inline constexpr std::size_t MAX_STRING_IMAGE_SIZE = 0xFFFF - STRING_TAIL_SIZE;
// File bytes beside the image: header, length word, tail and checksum.
inline constexpr std::size_t STRING_FILE_OVERHEAD = STRING_IMAGE_OFFSET + STRING_TAIL_SIZE + TIGL_CHECKSUM_SIZE;
static_assert(STRING_FILE_OVERHEAD == 93);
// The largest file that can hold a string variable.
inline constexpr std::size_t MAX_STRING_FILE_SIZE = MAX_STRING_IMAGE_SIZE + STRING_FILE_OVERHEAD;
inline constexpr std::size_t TIME_STAMP_SIZE = 24;

inline constexpr const char* MSG_IMAGE_TOO_BIG_FOR_STRING =
    "Output file became too big for a string variable (>65532 bytes)";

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

// The size of the .92s file that holds an archive image of `image_size`
// bytes: the image stands at STRING_IMAGE_OFFSET in it.
constexpr std::size_t string_file_size(std::size_t image_size) { return image_size + STRING_FILE_OVERHEAD; }

// Makes `file` (string_file_size bytes, the archive image already at
// STRING_IMAGE_OFFSET) the whole .92s file for that image: the variable is
// named after `path`, and its file comment is "Archive dated " and the stamp
// of `time`. An image of more than MAX_STRING_IMAGE_SIZE bytes, which the
// length word cannot count, is refused (ErrorCode::archive_too_big) and
// `file` left as it was.
Status frame_string_file(std::span<std::uint8_t> file, std::string_view path, const std::tm& time);

// A string file or an archive refused: ErrorCode::bad_archive with its message.
Error damaged_archive(std::string message);

// Checks a whole string file (TI-Graph Link header, string type, size field,
// length word, the 00 00 2D tail, checksum) and gives the archive image in
// it. Bytes behind the checksum are ignored. Refusals are
// ErrorCode::bad_archive, each with a message that says what is wrong and
// where.
Result<std::vector<std::uint8_t>> read_string_file(std::span<const std::uint8_t> file);

}  // namespace prgpack::tigl
