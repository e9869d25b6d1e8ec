// Packed stream writer: the run-length coded weight table, the space word,
// the stream directory and the bit streams of all streams.
//
// Bits fill each byte from its least significant bit; a field of n bits goes
// most significant bit first.
#include <algorithm>

#include "engine/state.h"

namespace prgpack::engine {

std::vector<std::uint8_t> work_buffer;
std::int32_t packed_size = 0;

namespace {

// Longest code any symbol can get plus the widest field behind it.
constexpr std::size_t MAX_TOKEN_BITS = 32 + 16;

struct BitWriter {
  std::size_t out_pos = 0;   // byte being filled
  std::uint64_t pending = 0; // bits not yet stored, the next one in bit `count`
  int count = 0;
};
BitWriter writer;

constexpr std::array<std::uint8_t, 256> make_byte_reversal() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((b >> i) & 1) << (7 - i);
    table[b] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}
constexpr auto BYTE_REVERSAL = make_byte_reversal();

// The low n bits of value in reverse order (n at most 32).
std::uint32_t reverse_bits(std::uint32_t value, int n) {
  const std::uint32_t all = static_cast<std::uint32_t>(BYTE_REVERSAL[value & 0xFF]) << 24 |
                            static_cast<std::uint32_t>(BYTE_REVERSAL[(value >> 8) & 0xFF]) << 16 |
                            static_cast<std::uint32_t>(BYTE_REVERSAL[(value >> 16) & 0xFF]) << 8 |
                            BYTE_REVERSAL[value >> 24];
  return n == 0 ? 0 : all >> (32 - n);
}

// Codes with their bits in the order they are stored, first bit lowest.
std::array<SymbolCode, NUM_SYMBOLS> stored_codes{};

void ensure_room(std::size_t bytes) {
  if (work_buffer.size() < bytes) work_buffer.resize(std::max(bytes, work_buffer.size() * 2));
}

void put_byte(std::uint8_t value) { work_buffer[writer.out_pos++] = value; }

void put_word(std::size_t at, std::uint32_t value) {
  work_buffer[at] = static_cast<std::uint8_t>(value >> 8);
  work_buffer[at + 1] = static_cast<std::uint8_t>(value);
}

void start_bits() {
  writer.pending = 0;
  writer.count = 0;
}

// Appends n bits that are already in stored order (n at most 32).
void put_stored_bits(std::uint32_t stored, int n) {
  writer.pending |= static_cast<std::uint64_t>(stored) << writer.count;
  writer.count += n;
  while (writer.count >= 8) {
    put_byte(static_cast<std::uint8_t>(writer.pending));
    writer.pending >>= 8;
    writer.count -= 8;
  }
}

// Writes the low n bits of value, most significant first; n is at most 32.
void put_bits(std::uint32_t value, int n) { put_stored_bits(reverse_bits(value, n), n); }

// Stores the partly filled last byte, its unused bits 0.
void end_bits() {
  if (writer.count > 0) put_byte(static_cast<std::uint8_t>(writer.pending));
  writer.pending = 0;
  writer.count = 0;
}

void put_symbol(int symbol) {
  const SymbolCode& code = stored_codes[symbol];
  put_stored_bits(code.bits, code.length);
}

void write_stream_bits(const std::vector<Token>& tokens) {
  start_bits();
  for (std::size_t i = 0; i < tokens.size();) {
    const int symbol = tokens[i];
    put_symbol(symbol);
    if (symbol == SYM_RUN) {
      put_bits(static_cast<std::uint32_t>(tokens[i + 1]), RUN_LENGTH_BITS);
      i += 2;
    } else if (symbol > SYM_RUN) {
      const int width = tokens[i + 1];
      const auto position = static_cast<std::uint16_t>(tokens[i + 2]);
      put_bits(position & ((1u << width) - 1u), width);
      i += 3;
    } else {
      ++i;
    }
  }
  end_bits();
}

}  // namespace

std::size_t write_code_table(std::uint8_t* out) {
  std::size_t length = 0;
  for (int i = 0; i < NUM_SYMBOLS;) {
    const std::int32_t weight = symbol_weights[i];
    int n = 1;
    while (i + n < NUM_SYMBOLS && symbol_weights[i + n] == weight && n < TABLE_MAX_REPEAT) ++n;
    if (n > 2 || weight > TABLE_PLAIN_MAX) {
      out[length++] = static_cast<std::uint8_t>(TABLE_ESCAPE | (n - 1));
      out[length++] = static_cast<std::uint8_t>(weight);
      i += n;
    } else {
      out[length++] = static_cast<std::uint8_t>(weight);
      ++i;
    }
  }
  return length;
}

void write_packed() {
  writer.out_pos = 0;
  count_symbol_weights();
  build_code_tree();  // cannot fail: there are tokens, and the weights sum below the bound
  assign_codes();
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    stored_codes[s] = SymbolCode{reverse_bits(symbol_codes[s].bits, symbol_codes[s].length),
                                 symbol_codes[s].length};
  }

  ensure_room(MAX_CODE_TABLE + 1);
  const std::size_t table_length = write_code_table(work_buffer.data());
  const std::size_t space_at = (table_length + 1) & ~std::size_t{1};
  if (space_at != table_length) work_buffer[table_length] = 0;  // pad byte
  const std::size_t dir_start = space_at + 2;
  const auto count = static_cast<std::size_t>(stream_count);
  writer.out_pos = dir_start + 4 * count;
  ensure_room(writer.out_pos);

  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t stream_size = stream_data[k].size();
    const std::size_t bits_offset = writer.out_pos - dir_start;
    if (bits_offset > 65535) {
      pack_error = PACK_OUTPUT_TOO_BIG;
      break;
    }
    if (stream_size > static_cast<std::size_t>(MAX_STREAM_SIZE)) {
      pack_error = PACK_INPUT_TOO_BIG;
      break;
    }
    put_word(dir_start + 4 * k, static_cast<std::uint32_t>(bits_offset));
    put_word(dir_start + 4 * k + 2, static_cast<std::uint32_t>(stream_size));
    const std::vector<Token>& tokens = token_lists[k];
    ensure_room(writer.out_pos + (tokens.size() * MAX_TOKEN_BITS + 7) / 8 + 1);
    write_stream_bits(tokens);
    tree_space += 6;
    put_word(space_at, static_cast<std::uint32_t>(tree_space));
  }
  if (pack_error == PACK_OK) packed_size = static_cast<std::int32_t>(writer.out_pos);
  free_code_tree();
}

}  // namespace prgpack::engine
