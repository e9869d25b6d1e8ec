// The archive image: what the string variable's text holds. All integers
// are big-endian, the calculator's order.
//
//   offset  size  field
//   0       4     ARCHIVE_MAGIC: "ARC" and a zero byte
//   4       2     the offset of the packed stream (even)
//   6       2     the number of programs, 1 to MAX_PROGRAMS
//   8       12×N  one directory entry per program, in name order
//                 then the comments (each with its zero byte) unless left
//                 out, a zero byte of padding to an even offset, and the
//                 packed stream: its code table, its directory and one bit
//                 stream per program, in the directory's order.
//
// A directory entry: the 8-byte name (zero-filled), the distance from the
// entry to its comment, a zero byte and the entry's index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"

namespace prgpack::archive {

inline constexpr std::array<std::uint8_t, 4> ARCHIVE_MAGIC = {0x41, 0x52, 0x43, 0x00};
inline constexpr std::size_t HEADER_STREAM_OFFSET = 4;
inline constexpr std::size_t HEADER_PROGRAM_COUNT = 6;
inline constexpr std::size_t ARCHIVE_HEADER_SIZE = 8;

inline constexpr std::size_t ARCHIVE_ENTRY_SIZE = 12;
inline constexpr std::size_t ENTRY_NAME = 0;
inline constexpr std::size_t ENTRY_NAME_SIZE = 8;
inline constexpr std::size_t ENTRY_COMMENT_OFFSET = 8;  // 16 bits, from the entry's first byte
inline constexpr std::size_t ENTRY_ZERO = 10;           // always 0
inline constexpr std::size_t ENTRY_INDEX = 11;          // the entry's own index
// Without comments every entry points at its own comment offset field, whose
// high byte is zero: an empty string.
inline constexpr std::uint16_t NO_COMMENT_OFFSET = ENTRY_COMMENT_OFFSET;

inline constexpr std::size_t MAX_PROGRAMS = engine::MAX_STREAMS;
inline constexpr std::size_t MAX_IMAGE_SIZE = 65535;
inline constexpr std::uint8_t PADDING_BYTE = 0x00;

// Where directory entry `index` begins.
constexpr std::size_t entry_offset(std::size_t index) { return ARCHIVE_HEADER_SIZE + ARCHIVE_ENTRY_SIZE * index; }

// What the string variable takes on the calculator: the image, its 2-byte
// length word and the 3 bytes behind it.
constexpr std::int64_t stored_size(std::size_t image_size) { return static_cast<std::int64_t>(image_size) + 5; }

}  // namespace prgpack::archive
