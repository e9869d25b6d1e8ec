// The TI-Graph Link program file (.92p) holding one Fargo 0.1.x or Fargo II
// program: reading and checking it, finding the program's comment, and
// writing such a file for a program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tigl/layout.h"
#include "tigl/program_entry.h"

namespace prgpack::tigl {

// Behind the variable's length word: a zero byte and "P10" (Fargo 0.1.x) ...
inline constexpr std::array<std::uint8_t, 4> FARGO1_SIGNATURE = {0x00, 'P', '1', '0'};
// ... or a zero byte and "2EXE APPL" (Fargo II).
inline constexpr std::array<std::uint8_t, 10> FARGO2_SIGNATURE = {0x00, '2', 'E', 'X', 'E',
                                                                  ' ',  'A', 'P', 'P', 'L'};

// The largest variable data taken: the packed format describes no longer
// stream (its size field has 16 bits), so a bigger program is refused before
// its data are read.
inline constexpr std::uint32_t MAX_PROGRAM_SIZE = 65535;

// Where the two Fargo forms keep their comment offset (16-bit big-endian,
// counted from variable-data offset 2 for Fargo 0.1.x and 0 for Fargo II).
inline constexpr std::size_t FARGO1_COMMENT_FIELD = 14;
inline constexpr std::size_t FARGO1_COMMENT_BASE = 2;
inline constexpr std::size_t FARGO2_COMMENT_FIELD = 22;
inline constexpr std::size_t FARGO2_COMMENT_BASE = 0;
inline constexpr std::size_t FARGO_SIGNATURE_OFFSET = 2;

// The variable type of a program.
inline constexpr std::uint8_t PROGRAM_TYPE = 0x12;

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
// A name field whose first byte is zero: the calculator holds no variable
// without a name.
inline constexpr const char* MSG_NAME_EMPTY = "Program name is empty";

// The refusal of a program of more than MAX_PROGRAM_SIZE bytes: the
// packed format cannot hold it (ErrorCode::input_too_big, MSG_TOO_BIG).
Error too_big();

// Sum of the bytes modulo 65536: the TI-Graph Link checksum.
std::uint16_t byte_sum16(std::span<const std::uint8_t> bytes);

// A calculator name (a variable's or a folder's) as a file's 8-byte field:
// its first 8 bytes, zero-filled.
std::array<std::uint8_t, TIGL_NAME_SIZE> name_field(std::string_view name);

// Frames the variable data that already stand in `file` behind its first
// TIGL_HEADER_SIZE bytes (from their length word on, up to the last
// TIGL_CHECKSUM_SIZE bytes) as a whole TI-Graph Link file holding one
// variable in folder "main": writes the 86-byte header (`comment`
// zero-filled to 40 bytes, the 8-byte `name`, `type`) in front of them and
// their checksum behind them. `file` must hold at least TIGL_MIN_FILE_SIZE
// bytes.
void frame_single_variable(std::span<std::uint8_t> file, std::string_view comment,
                           const std::array<std::uint8_t, TIGL_NAME_SIZE>& name, std::uint8_t type);

// Whether a variable's data (from its length word on) carry one of the two
// Fargo signatures: what tells a Fargo program from the calculator's other
// programs (TI-BASIC ones are variables of PROGRAM_TYPE too).
bool shows_fargo_program(std::span<const std::uint8_t> data);

// Checks the Fargo signature of a program's variable data (starting with its
// length word) and locates its comment: its offset in `data`, followed by a
// NUL inside `data`. Refusals are ErrorCode::bad_program.
Result<std::size_t> locate_comment(std::span<const std::uint8_t> data);

// How many bytes of a program file are worth reading once its first
// TIGL_HEADER_SIZE bytes are known: the whole file its size field announces
// (header, data, checksum) when that can be a program, else none beyond the
// header (the checks then refuse it). Endless or huge inputs are so never
// read without bound.
std::uint64_t program_file_read_size(std::span<const std::uint8_t> header);

// Checks a whole program file held in memory, in this order: the signature,
// the header's length, its size field and the size limit, the data's length,
// the Fargo checks of locate_comment, the checksum's presence and value, the
// name (MSG_NAME_EMPTY when it is empty: a sound file of a nameless program
// is refused after the damaged ones are). The first failure refuses it (ErrorCode::bad_program; input_too_big, too_big(),
// for data over the size limit; no_memory when its data cannot be held). Reads nothing outside `file_bytes`; bytes behind the
// checksum are ignored.
Result<ProgramEntry> read_program_file(std::span<const std::uint8_t> file_bytes);

// The whole .92p file of a program: folder main, program type, the file
// comment given, the variable data byte for byte and their checksum.
std::vector<std::uint8_t> program_file_bytes(const ProgramEntry& program, std::string_view file_comment);

}  // namespace prgpack::tigl
