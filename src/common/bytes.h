// Fixed-width integer fields inside byte buffers. The archive image and the
// packed stream store theirs big-endian (the calculator's order); TI-Graph
// Link files store their header integers and checksum little-endian, the
// variable's own length word big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace prgpack {

constexpr std::uint16_t read_be16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

constexpr std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

constexpr std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read_le16(bytes, at)) |
         static_cast<std::uint32_t>(read_le16(bytes, at + 2)) << 16;
}

// The writers store the low 16 or 32 bits of `value`.
constexpr void write_be16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

constexpr void write_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void write_le32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  write_le16(bytes, at, value);
  write_le16(bytes, at + 2, value >> 16);
}

}  // namespace prgpack
