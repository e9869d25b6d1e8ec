// The TI-Graph Link group file (.92g): several TI-92 variables in one file,
// under folder entries, as the link software writes them when more than one
// variable is sent or backed up together. Telling the kinds of TI-92 file
// apart by their first bytes, reading every variable out of a group with
// every field checked, and writing a group of programs.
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
#include "tigl/program_file.h"

namespace prgpack::tigl {

// A group file is the single-variable file of layout.h with a table of
// entries where that file has its one entry: the signature, the default
// folder, the file comment and the entry count as there; from offset 60 the
// table of `n` entries of 16 bytes; behind it the size of the whole file (32
// bits) and TIGL_MARKER; then the variables' blocks, back to back in table
// order, each four zero bytes, the variable's data and their byte_sum16
// (little-endian). A folder entry stands before the variables of its folder.
// The single-variable file is the group of one variable entry.
inline constexpr std::size_t GROUP_TABLE_OFFSET = TIGL_DATA_OFFSET_FIELD;
inline constexpr std::size_t GROUP_ENTRY_SIZE = 16;
// An entry's fields, from its first byte:
inline constexpr std::size_t ENTRY_OFFSET_FIELD = 0;  // 32 bits: where the variable's block begins;
                                                      // a folder's: where its first variable's block begins
inline constexpr std::size_t ENTRY_NAME_FIELD = 4;    // 8 bytes, zero-filled
inline constexpr std::size_t ENTRY_TYPE_FIELD = 12;
inline constexpr std::size_t ENTRY_ATTRIBUTE_FIELD = 13;
inline constexpr std::size_t ENTRY_FOLDER_COUNT_FIELD = 14;  // 16 bits: a folder's number of variables
                                                             // (00 00 in a variable's entry)
// Behind the table: the file size field and the marker.
inline constexpr std::size_t GROUP_FILE_SIZE_FIELD_SIZE = 4;
inline constexpr std::size_t GROUP_TRAILER_SIZE = GROUP_FILE_SIZE_FIELD_SIZE + TIGL_MARKER.size();
// A block: the four zero bytes (not read), the data, the checksum.
inline constexpr std::size_t BLOCK_PREFIX_SIZE = TIGL_HEADER_SIZE - TIGL_DATA_SECTION;
// The smallest block: the prefix, the data's 2-byte length word, the checksum.
inline constexpr std::size_t MIN_BLOCK_SIZE = BLOCK_PREFIX_SIZE + 2 + TIGL_CHECKSUM_SIZE;

// The type of a folder entry.
inline constexpr std::uint8_t FOLDER_TYPE = 0x1F;

// Where the table of `entries` entries ends: the file size field.
constexpr std::size_t group_table_end(std::size_t entries) { return GROUP_TABLE_OFFSET + GROUP_ENTRY_SIZE * entries; }

// The single-variable file is the group of one entry, field for field.
static_assert(GROUP_TABLE_OFFSET + ENTRY_NAME_FIELD == TIGL_NAME_OFFSET);
static_assert(GROUP_TABLE_OFFSET + ENTRY_TYPE_FIELD == TIGL_TYPE_OFFSET);
static_assert(group_table_end(1) == TIGL_FILE_SIZE_OFFSET);
static_assert(group_table_end(1) + GROUP_FILE_SIZE_FIELD_SIZE == TIGL_MARKER_OFFSET);
static_assert(group_table_end(1) + GROUP_TRAILER_SIZE == TIGL_DATA_SECTION);

// The most data a TI-92 variable holds: its 16-bit length word and at most
// 65535 bytes behind it. A longer block is damage.
inline constexpr std::size_t MAX_VARIABLE_DATA = 2 + 0xFFFF;

// The largest group file read: 32 MiB. 256 programs of MAX_PROGRAM_SIZE
// bytes, the most one archive takes, fill about 16 MiB of a group with their
// entries and blocks; the rest leaves room for the other variables and
// folders beside them, many times what a TI-92's whole memory (at most
// 256 KiB) holds. A bigger size field (a damaged or hostile file) is
// refused, and nothing beyond it is ever read from a device or an endless
// pipe.
inline constexpr std::uint32_t MAX_GROUP_FILE_SIZE = 32u << 20;
static_assert(MAX_GROUP_FILE_SIZE >=
              group_table_end(1) + GROUP_TRAILER_SIZE +
                  256 * (GROUP_ENTRY_SIZE + BLOCK_PREFIX_SIZE + MAX_PROGRAM_SIZE + TIGL_CHECKSUM_SIZE) +
                  32 * (256u << 10));

// What a TI-92 file holds, as its first bytes show it.
enum class FileKind {
  not_ti92,        // no TIGL_SIGNATURE: not a TI-92 file at all
  program,         // one variable of PROGRAM_TYPE (read_program_file)
  string,          // one variable of STRING_TYPE (read_string_file)
  other_variable,  // one variable of another type
  group,           // any other number of entries, or a folder entry first (read_group_file)
};

// The bytes file_kind needs: the signature, the entry count and the first
// entry's type.
inline constexpr std::size_t FILE_KIND_START_SIZE = TIGL_TYPE_OFFSET + 1;

// The kind of the file whose first bytes are `start` (all of the file when it
// is shorter than FILE_KIND_START_SIZE). A TI-92 file too short to show its
// entry count and type counts as a program file: read_program_file, which
// the tools have always used, refuses it with its message for a cut header.
// A single variable of another type may still be a program whose file has a
// wrong type byte: read_program_file judges by the data, not by the type.
FileKind file_kind(std::span<const std::uint8_t> start);

// How many bytes of a group file are worth reading once its first bytes
// `start` are known: the entry count first (GROUP_TABLE_OFFSET bytes), then
// the table and the file size field behind it, then the whole file that
// field announces. Call it again after each read until it asks for no more
// than was read or the file ends; it asks for more at most three times. It
// never asks for less than `start` holds nor, except for the table, for
// more than MAX_GROUP_FILE_SIZE; a start that cannot be a group (no
// signature, no entry, a size field out of range) asks for nothing more,
// and the reader then refuses it.
std::uint64_t group_file_read_size(std::span<const std::uint8_t> start);

// One variable of a group file.
struct GroupVariable {
  // The 8-byte folder and calculator names, each with a NUL behind.
  std::array<char, 9> folder{};
  std::array<char, 9> name{};
  std::uint8_t type = 0;
  std::uint8_t attribute = 0;
  // The variable's data from its 2-byte length word on: what a
  // single-variable file of it holds between header and checksum.
  std::vector<std::uint8_t> data;

  std::string_view folder_text() const { return std::string_view(folder.data()); }
  std::string_view name_text() const { return std::string_view(name.data()); }
};

// Every variable of a whole group file held in memory, in table order (a
// single-variable file gives its one variable). A variable before any folder
// entry is in the header's default folder. Checks, in this order: the
// signature, the header up to the entry count, a count of at least one, the
// table and the size field inside the file, the size field (room for the
// table, at most MAX_GROUP_FILE_SIZE, inside the file), then entry by entry
// its data offset (each block begins where the one before it ends, the
// first behind the table; a folder's where its first variable's begins), its
// block (it ends where the next entry's begins, the last at the file size,
// and not behind it; room for the length word and the checksum, no more than
// MAX_VARIABLE_DATA), its checksum, and at each folder entry and at the end
// the variable count of the folder before; last, at least one variable, and
// the last block ending at the file size. Names, types, the length word's
// value, the attributes, the four zero bytes and the marker are not checked,
// nor are bytes behind the file size read. Refusals are
// ErrorCode::bad_program, one line that says what is wrong and where; no
// memory is no_memory_error(). Reads nothing outside `file`.
Result<std::vector<GroupVariable>> read_group_file(std::span<const std::uint8_t> file);

// A variable of a group as the program it holds, with the checks
// read_program_file makes on a program file's data: the size limit
// (too_big()) and locate_comment (ErrorCode::bad_program). The caller picks
// the variables of PROGRAM_TYPE.
Result<ProgramEntry> group_program(const GroupVariable& variable);

// Messages of the writer.
inline constexpr const char* MSG_GROUP_NO_PROGRAM = "No program to write into the group file";

// The whole group file holding `programs` in the given order in one folder
// (1 to 8 bytes, which is also the header's default folder), as the link
// software writes a group: the folder entry, then its variables' entries,
// each program of PROGRAM_TYPE with attribute 0; `file_comment` cut to 40
// bytes, zero-filled. Refused (ErrorCode::bad_argument): no program, a
// folder name of no or more than 8 bytes, a program's data shorter than its
// length word, or a group bigger than read_group_file reads; too_big() for a
// program over MAX_PROGRAM_SIZE. no_memory_error() when memory runs out.
Result<std::vector<std::uint8_t>> group_file_bytes(std::span<const ProgramEntry> programs, std::string_view folder,
                                                   std::string_view file_comment);

}  // namespace prgpack::tigl
