// The order of bits in the packed stream (engine-internal): fields are
// stored most significant bit first, while the writer and the reader move
// whole bytes, so both turn bytes round with one table.
#pragma once

#include <array>
#include <cstdint>

namespace prgpack::engine {

constexpr std::array<std::uint8_t, 256> make_byte_reversal() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((b >> i) & 1) << (7 - i);
    table[b] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}

// Byte b with its bits in reverse order.
inline constexpr std::array<std::uint8_t, 256> BYTE_REVERSAL = make_byte_reversal();

}  // namespace prgpack::engine
