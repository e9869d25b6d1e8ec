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

// Bits are gathered in a 64-bit word, the next one at bit `count`, and stored
// four bytes at a time; the word never holds more than 31 bits between tokens.
struct BitWriter {
  std::uint8_t* out = nullptr;  // next byte to store
  std::uint64_t pending = 0;
  int count = 0;
};
BitWriter writer;
std::size_t out_pos = 0;  // byte-wise output position of the layout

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

// The low n bits of a 16-bit value in reverse order (n from 1 to 16).
std::uint32_t reverse_bits16(std::uint32_t value, int n) {
  const std::uint32_t all = static_cast<std::uint32_t>(BYTE_REVERSAL[value & 0xFF]) << 8 |
                            BYTE_REVERSAL[(value >> 8) & 0xFF];
  return all >> (16 - n);
}

// Codes with their bits in the order they are stored, first bit lowest, and
// the code of SYM_RUN joined with each of the 32 run values behind it.
std::array<SymbolCode, NUM_SYMBOLS> stored_codes{};
std::array<SymbolCode, 1 << RUN_LENGTH_BITS> stored_runs{};

void ensure_room(std::size_t bytes) {
  if (work_buffer.size() < bytes) work_buffer.resize(std::max(bytes, work_buffer.size() * 2));
}

void put_word(std::size_t at, std::uint32_t value) {
  work_buffer[at] = static_cast<std::uint8_t>(value >> 8);
  work_buffer[at + 1] = static_cast<std::uint8_t>(value);
}

void start_bits() {
  writer.out = work_buffer.data() + out_pos;
  writer.pending = 0;
  writer.count = 0;
}

// Appends n bits (at most 32) that are already in stored order.
inline void put_stored_bits(std::uint32_t stored, int n) {
  writer.pending |= static_cast<std::uint64_t>(stored) << writer.count;
  writer.count += n;
  if (writer.count >= 32) {
    const auto word = static_cast<std::uint32_t>(writer.pending);
    writer.out[0] = static_cast<std::uint8_t>(word);
    writer.out[1] = static_cast<std::uint8_t>(word >> 8);
    writer.out[2] = static_cast<std::uint8_t>(word >> 16);
    writer.out[3] = static_cast<std::uint8_t>(word >> 24);
    writer.out += 4;
    writer.pending >>= 32;
    writer.count -= 32;
  }
}

// Stores what is left, the partly filled last byte with its unused bits 0.
void end_bits() {
  while (writer.count > 0) {
    *writer.out++ = static_cast<std::uint8_t>(writer.pending);
    writer.pending >>= 8;
    writer.count -= 8;
  }
  out_pos = static_cast<std::size_t>(writer.out - work_buffer.data());
}

void write_stream_bits(const std::vector<Token>& tokens) {
  start_bits();
  const Token* token = tokens.data();
  const Token* const end = token + tokens.size();
  while (token < end) {
    const int symbol = token[0];
    if (symbol < SYM_RUN) {
      put_stored_bits(stored_codes[symbol].bits, stored_codes[symbol].length);
      token += 1;
    } else if (symbol == SYM_RUN) {
      const SymbolCode& run = stored_runs[static_cast<std::size_t>(token[1]) & ((1u << RUN_LENGTH_BITS) - 1u)];
      put_stored_bits(run.bits, run.length);
      token += 2;
    } else {
      put_stored_bits(stored_codes[symbol].bits, stored_codes[symbol].length);
      const int width = token[1];
      const auto position = static_cast<std::uint16_t>(token[2]);
      put_stored_bits(reverse_bits16(position, width), width);
      token += 3;
    }
  }
  end_bits();
}

// The stored forms of this pass's codes.
void prepare_stored_codes() {
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    stored_codes[s] = SymbolCode{reverse_bits(symbol_codes[s].bits, symbol_codes[s].length),
                                 symbol_codes[s].length};
  }
  const SymbolCode run = stored_codes[SYM_RUN];
  for (std::uint32_t value = 0; value < stored_runs.size(); ++value) {
    // No code is deeper than 22 bits (see assign_codes), so code and field fit 32 bits.
    stored_runs[value] = SymbolCode{run.bits | reverse_bits(value, RUN_LENGTH_BITS) << run.length,
                                    run.length + RUN_LENGTH_BITS};
  }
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
  out_pos = 0;
  count_symbol_weights();
  build_code_tree();  // cannot fail: there are tokens, and the weights sum below the bound
  assign_codes();
  prepare_stored_codes();

  ensure_room(MAX_CODE_TABLE + 1);
  const std::size_t table_length = write_code_table(work_buffer.data());
  const std::size_t space_at = (table_length + 1) & ~std::size_t{1};
  if (space_at != table_length) work_buffer[table_length] = 0;  // pad byte
  const std::size_t dir_start = space_at + 2;
  const auto count = static_cast<std::size_t>(stream_count);
  out_pos = dir_start + 4 * count;
  ensure_room(out_pos);

  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t stream_size = stream_data[k].size();
    const std::size_t bits_offset = out_pos - dir_start;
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
    // Whole words are stored, so keep room for one beyond the last bit.
    ensure_room(out_pos + (tokens.size() * MAX_TOKEN_BITS + 7) / 8 + 8);
    write_stream_bits(tokens);
    tree_space += 6;
    put_word(space_at, static_cast<std::uint32_t>(tree_space));
  }
  if (pack_error == PACK_OK) packed_size = static_cast<std::int32_t>(out_pos);
  free_code_tree();
}

}  // namespace prgpack::engine
