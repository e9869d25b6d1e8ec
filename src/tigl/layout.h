// Layout of a TI-Graph Link file holding one TI-92 variable: the 86-byte
// header, the variable's data and a checksum. Offsets count from the file's
// first byte; the header's integers and the checksum are little-endian.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace prgpack::tigl {

// "**TI92**" and the bytes 01 00: the first 10 bytes of every TI-92 file.
inline constexpr std::array<std::uint8_t, 10> TIGL_SIGNATURE = {'*', '*', 'T', 'I', '9',
                                                                '2', '*', '*', 0x01, 0x00};
// Whether `bytes` begin with TIGL_SIGNATURE.
constexpr bool has_tigl_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= TIGL_SIGNATURE.size() && std::equal(TIGL_SIGNATURE.begin(), TIGL_SIGNATURE.end(), bytes.begin());
}

inline constexpr std::size_t TIGL_FOLDER_OFFSET = 10;       // 8 bytes, zero-filled
inline constexpr std::size_t TIGL_COMMENT_OFFSET = 18;      // 40 bytes, zero-filled
inline constexpr std::size_t TIGL_COMMENT_SIZE = 40;
inline constexpr std::size_t TIGL_ENTRY_COUNT_OFFSET = 58;  // 16 bits: the number of variables
inline constexpr std::size_t TIGL_DATA_OFFSET_FIELD = 60;   // 32 bits: where the variable's data section begins
inline constexpr std::size_t TIGL_NAME_OFFSET = 64;         // 8 bytes, zero-filled
inline constexpr std::size_t TIGL_NAME_SIZE = 8;
inline constexpr std::size_t TIGL_TYPE_OFFSET = 72;         // then the attribute and two zero bytes
inline constexpr std::size_t TIGL_FILE_SIZE_OFFSET = 76;    // 32 bits: the whole file
inline constexpr std::size_t TIGL_MARKER_OFFSET = 80;       // TIGL_MARKER
inline constexpr std::size_t TIGL_DATA_SECTION = 82;        // four zero bytes, then the data
inline constexpr std::size_t TIGL_HEADER_SIZE = 86;         // the variable data start here
inline constexpr std::size_t TIGL_CHECKSUM_SIZE = 2;        // behind the data: their byte_sum16
// The two bytes behind the file size field.
inline constexpr std::array<std::uint8_t, 2> TIGL_MARKER = {0xA5, 0x5A};
// The smallest value of the file size field: header and checksum, no data.
inline constexpr std::uint32_t TIGL_MIN_FILE_SIZE = TIGL_HEADER_SIZE + TIGL_CHECKSUM_SIZE;

}  // namespace prgpack::tigl
