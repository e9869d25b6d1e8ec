// Packed stream writer: the bit streams of the streams (each one on its
// own, so that the streams can be coded on several threads at once), then
// the run-length coded weight table, the space word, the stream directory
// and those bit streams laid out one behind the other. The counts of a bit
// stream's bits and of the bytes in front of the bit streams are the ones
// the denser packing sizes its tables by.
//
// Bits fill each byte from its least significant bit; a field of n bits goes
// most significant bit first.
#include <array>
#include <cassert>

#include "common/bytes.h"
#include "engine/bit_order.h"
#include "engine/state.h"

namespace prgpack::engine {

namespace {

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

// Bits are gathered in a 64-bit word, the next one at bit `count`, and stored
// four bytes at a time; the word never holds more than 31 bits between tokens.
struct BitWriter {
  std::uint8_t* out = nullptr;  // next byte to store
  std::uint64_t pending = 0;
  int count = 0;
};

// Appends n bits (at most 32) that are already in stored order.
inline void put_stored_bits(BitWriter& writer, std::uint32_t stored, int n) {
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
void end_bits(BitWriter& writer) {
  while (writer.count > 0) {
    *writer.out++ = static_cast<std::uint8_t>(writer.pending);
    writer.pending >>= 8;
    writer.count -= 8;
  }
}

// Writes the bit stream of one token list from `out` and returns its end.
std::uint8_t* write_stream_bits(const StoredCodes& stored, std::span<const Token> tokens, std::uint8_t* out) {
  BitWriter writer{out, 0, 0};
  const Token* token = tokens.data();
  const Token* const end = token + tokens.size();
  while (token < end) {
    const int symbol = token[0];
    if (symbol < SYM_RUN) {
      put_stored_bits(writer, stored.symbols[symbol].bits, stored.symbols[symbol].length);
      token += 1;
    } else if (symbol == SYM_RUN) {
      const SymbolCode& run = stored.runs[static_cast<std::size_t>(token[1]) & ((1u << RUN_LENGTH_BITS) - 1u)];
      put_stored_bits(writer, run.bits, run.length);
      token += 2;
    } else {
      put_stored_bits(writer, stored.symbols[symbol].bits, stored.symbols[symbol].length);
      const int width = token[1];
      const auto position = static_cast<std::uint16_t>(token[2]);
      put_stored_bits(writer, reverse_bits16(position, width), width);
      token += 3;
    }
  }
  end_bits(writer);
  return writer.out;
}

}  // namespace

std::size_t write_code_table(const WeightTable& weights, std::span<std::uint8_t, MAX_CODE_TABLE> out) {
  std::size_t length = 0;
  for (int i = 0; i < NUM_SYMBOLS;) {
    const std::int32_t weight = weights[i];
    int n = 1;
    while (i + n < NUM_SYMBOLS && weights[i + n] == weight && n < TABLE_MAX_REPEAT) ++n;
    if (takes_repeat_pair(n, weight)) {
      out[length++] = static_cast<std::uint8_t>(repeat_byte(n));
      out[length++] = static_cast<std::uint8_t>(weight);
      i += n;
    } else {
      out[length++] = static_cast<std::uint8_t>(weight);
      ++i;
    }
  }
  return length;
}

StoredCodes stored_codes(const CodeBook& codes) {
  StoredCodes stored;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    stored.symbols[s] = SymbolCode{reverse_bits(codes[s].bits, codes[s].length), codes[s].length};
    stored.lengths[s] = codes[s].length;
  }
  const SymbolCode run = stored.symbols[SYM_RUN];
  for (std::uint32_t value = 0; value < stored.runs.size(); ++value) {
    // No code is deeper than 22 bits (see assign_codes), so code and field fit 32 bits.
    stored.runs[value] = SymbolCode{run.bits | reverse_bits(value, RUN_LENGTH_BITS) << run.length,
                                    run.length + RUN_LENGTH_BITS};
  }
  return stored;
}

void encode_stream_into(const StoredCodes& codes, std::span<const Token> tokens, std::span<std::uint8_t> out) {
  [[maybe_unused]] const std::uint8_t* end = write_stream_bits(codes, tokens, out.data());
  assert(end == out.data() + out.size());
}

Status lay_out_packed(const WeightTable& weights, const CodeTree& tree, std::span<const std::size_t> bit_stream_bytes,
                      std::span<const std::span<const std::uint8_t>> streams, PackedLayout& layout) {
  layout.table_length = write_code_table(weights, layout.table);
  const HeaderLayout header = header_layout(layout.table_length, streams.size());
  layout.space_at = header.space_at;
  layout.space_word = space_word(tree, streams.size());
  layout.dir_start = header.dir_start;
  layout.stream_count = streams.size();
  std::size_t at = header.bits_start;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    const std::size_t bits_offset = at - layout.dir_start;
    if (bits_offset > MAX_BITS_OFFSET) return engine_error(PACK_OUTPUT_TOO_BIG);
    if (streams[k].size() > static_cast<std::size_t>(MAX_STREAM_SIZE)) return engine_error(PACK_INPUT_TOO_BIG);
    layout.directory[k] = StreamDirEntry{static_cast<std::uint16_t>(bits_offset),
                                         static_cast<std::uint16_t>(streams[k].size())};
    at += bit_stream_bytes[k];
  }
  layout.size = at;
  return {};
}

void write_packed_header(const PackedLayout& layout, std::span<std::uint8_t> out) {
  assert(out.size() == layout.size);
  std::copy_n(layout.table.begin(), layout.table_length, out.begin());
  if (layout.space_at != layout.table_length) out[layout.table_length] = 0;  // pad byte
  write_be16(out, layout.space_at, static_cast<std::uint32_t>(layout.space_word));
  for (std::size_t k = 0; k < layout.stream_count; ++k) {
    const std::size_t entry = layout.dir_start + DIR_ENTRY_SIZE * k;
    write_be16(out, entry, layout.directory[k].bits_offset);
    write_be16(out, entry + 2, layout.directory[k].unpacked_size);
  }
}

std::span<std::uint8_t> stream_bits(const PackedLayout& layout, std::size_t k, std::span<std::uint8_t> out) {
  const std::size_t begin = layout.dir_start + layout.directory[k].bits_offset;
  const std::size_t end =
      k + 1 < layout.stream_count ? layout.dir_start + layout.directory[k + 1].bits_offset : layout.size;
  return out.subspan(begin, end - begin);
}

std::int64_t header_bytes(const WeightTable& weights, std::size_t stream_count) {
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  return static_cast<std::int64_t>(header_layout(write_code_table(weights, table), stream_count).bits_start);
}

std::int64_t tally_bits(const TokenTally& tally, const CostTable& code_lengths) {
  std::int64_t bits = tally.position_bits + std::int64_t{RUN_LENGTH_BITS} * tally.counts[SYM_RUN];
  for (int s = 0; s < NUM_SYMBOLS; ++s) bits += std::int64_t{tally.counts[s]} * code_lengths[s];
  return bits;
}

std::int64_t token_bits(std::span<const Token> tokens, const CostTable& code_lengths) {
  std::int64_t bits = 0;
  for (std::size_t i = 0; i < tokens.size(); i += token_size(tokens[i])) {
    const int symbol = tokens[i];
    bits += code_lengths[symbol];
    if (symbol == SYM_RUN) {
      bits += RUN_LENGTH_BITS;
    } else if (symbol > SYM_RUN) {
      bits += tokens[i + 1];  // the match's position width
    }
  }
  return bits;
}

}  // namespace prgpack::engine
