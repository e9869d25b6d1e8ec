// Reader of TI-Graph Link program files holding one Fargo 0.1.x or Fargo II
// program, and the TI-Graph Link checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "tigl/program_entry.h"
#include "engine/engine.h"
#include "tigl/layout.h"

namespace prgpack::input {

// Behind the variable's length word: a zero byte and "P10" (Fargo 0.1.x) ...
inline constexpr std::array<std::uint8_t, 4> FARGO1_SIGNATURE = {0x00, 'P', '1', '0'};
// ... or a zero byte and "2EXE APPL" (Fargo II).
inline constexpr std::array<std::uint8_t, 10> FARGO2_SIGNATURE = {0x00, '2', 'E', 'X', 'E',
                                                                  ' ',  'A', 'P', 'P', 'L'};

// The largest variable data taken: the packed format cannot hold a longer
// stream, so a bigger program is refused before its data are read.
inline constexpr std::uint32_t MAX_PROGRAM_SIZE = engine::MAX_STREAM_SIZE;

// Where the two Fargo forms keep their comment offset (16-bit big-endian,
// counted from variable-data offset 2 for Fargo 0.1.x and 0 for Fargo II).
inline constexpr std::size_t FARGO1_COMMENT_FIELD = 14;
inline constexpr std::size_t FARGO1_COMMENT_BASE = 2;
inline constexpr std::size_t FARGO2_COMMENT_FIELD = 22;
inline constexpr std::size_t FARGO2_COMMENT_BASE = 0;
inline constexpr std::size_t FARGO_SIGNATURE_OFFSET = 2;

// Messages of the reader, one line each.
inline constexpr const char* MSG_NOT_TIGL = "Not a valid TI-Graph Link file";
inline constexpr const char* MSG_NOT_FARGO = "File is neither a Fargo 0.1.x nor a Fargo II program";
inline constexpr const char* MSG_BAD_CHECKSUM = "Invalid checksum";
inline constexpr const char* MSG_SHORT_HEADER = "Truncated file: it ends inside the TI-Graph Link header";
inline constexpr const char* MSG_BAD_SIZE_FIELD =
    "Invalid file size in the TI-Graph Link header (less than 88 bytes)";
inline constexpr const char* MSG_TOO_BIG = "Input file too big";
inline constexpr const char* MSG_SHORT_DATA = "Truncated file: it ends inside the program data";
inline constexpr const char* MSG_SHORT_CHECKSUM = "Truncated file: it ends before the checksum";
inline constexpr const char* MSG_SHORT_FARGO1 =
    "Program data too short for a Fargo 0.1.x program";
inline constexpr const char* MSG_SHORT_FARGO2 = "Program data too short for a Fargo II program";
inline constexpr const char* MSG_COMMENT_OUTSIDE = "Comment offset points outside the program data";
inline constexpr const char* MSG_COMMENT_UNTERMINATED =
    "Comment is not terminated inside the program data";

// Sum of the bytes modulo 65536: the TI-Graph Link checksum.
std::uint16_t byte_sum16(std::span<const std::uint8_t> bytes);

// A whole TI-Graph Link file holding one variable in folder "main": the
// 86-byte header (`comment` zero-filled to 40 bytes, the 8-byte `name`,
// `type`), the variable's data (from its length word on) and their checksum.
std::vector<std::uint8_t> single_variable_file(std::string_view comment,
                                               const std::array<std::uint8_t, TIGL_NAME_SIZE>& name,
                                               std::uint8_t type,
                                               std::span<const std::uint8_t> variable_data);

// Checks the Fargo signature of a program's variable data (starting with its
// length word) and locates its comment. Returns the comment's offset in
// `data`, which is followed by a NUL inside `data`, or nothing with the
// reason in `error`.
std::optional<std::size_t> locate_comment(std::span<const std::uint8_t> data, std::string& error);

// Checks a whole program file held in memory, in the order load_program
// does, and fills `out`. Returns "" on success, else the one-line message.
// Reads nothing outside `file_bytes`; bytes behind the checksum are ignored.
std::string parse_program(std::span<const std::uint8_t> file_bytes, ProgramEntry& out);

// Prints the "Loading" line, reads and checks the file, prints its "Comment"
// line and returns the program. Every failure ends the run through fatal.
// `identity`, when given, receives which file was read.
ProgramEntry load_program(const char* path, FileIdentity* identity = nullptr);

}  // namespace prgpack::input
