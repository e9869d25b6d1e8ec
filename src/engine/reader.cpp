// Packed stream reader: rebuilds the code tree from the stored weights and
// decodes one stream. Every read is checked against the packed stream's
// length, so damaged input ends in PACK_DAMAGED (or PACK_SIZE_MISMATCH for
// tokens that overrun the stated size) and never outside a buffer.
#include <algorithm>
#include <array>
#include <new>

#include "common/bytes.h"
#include "engine/bit_order.h"
#include "engine/state.h"

namespace prgpack::engine {

void DecodeTablesDeleter::operator()(DecodeTables* tables) const noexcept { delete tables; }

namespace {

struct BitReader {
  std::span<const std::uint8_t> packed;
  std::size_t in_pos = 0;
  int in_bit = 0;
  bool overrun = false;  // a read past the end of the packed stream
};

int read_byte(BitReader& reader) {
  if (reader.in_pos >= reader.packed.size()) {
    reader.overrun = true;
    return 0;
  }
  return reader.packed[reader.in_pos++];
}

void start_read_bits(BitReader& reader) { reader.in_bit = 0; }

int get_bit(BitReader& reader) {
  if (reader.in_pos >= reader.packed.size()) {
    reader.overrun = true;
    return 0;
  }
  const int bit = (reader.packed[reader.in_pos] >> reader.in_bit) & 1;
  if (++reader.in_bit == 8) {
    reader.in_bit = 0;
    ++reader.in_pos;
  }
  return bit;
}

// A field of n bits (at most 16), its first bit the most significant.
std::uint32_t get_bits(BitReader& reader, int n) {
  if (reader.in_pos + 2 < reader.packed.size()) {
    // The next 24 bits hold the whole field (in_bit + n <= 23): take them at
    // once, first bit lowest, and turn the field's n bits round.
    const std::span<const std::uint8_t> packed = reader.packed;
    const std::uint32_t next = (packed[reader.in_pos] | packed[reader.in_pos + 1] << 8 |
                                static_cast<std::uint32_t>(packed[reader.in_pos + 2]) << 16) >>
                               reader.in_bit;
    const std::uint32_t reversed = static_cast<std::uint32_t>(BYTE_REVERSAL[next & 0xFF]) << 8 |
                                   BYTE_REVERSAL[(next >> 8) & 0xFF];
    const int taken = reader.in_bit + n;
    reader.in_pos += static_cast<std::size_t>(taken / 8);
    reader.in_bit = taken % 8;
    return reversed >> (16 - n);
  }
  std::uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 1) | static_cast<std::uint32_t>(get_bit(reader));
  return value;
}

// Fills `weights`; false when a repeat pair reaches past the last symbol or
// the table runs past the end of the input.
bool read_code_table(BitReader& reader, WeightTable& weights) {
  int i = 0;
  while (i < NUM_SYMBOLS) {
    const int b = read_byte(reader);
    if (is_repeat_byte(b)) {
      const int count = repeat_count(b);
      const int weight = read_byte(reader);
      if (i + count > NUM_SYMBOLS) return false;
      for (int k = 0; k < count; ++k) weights[i + k] = weight;
      i += count;
    } else {
      weights[i++] = b;
    }
    if (reader.overrun) return false;
  }
  return true;
}

void build_peek_table(DecodeTables& decode) {
  const std::array<TreeNode, MAX_TREE_NODES>& nodes = decode.tree.nodes;
  for (std::size_t index = 0; index < decode.peek.size(); ++index) {
    std::int32_t node = decode.tree.root;
    int bits = 0;
    while (nodes[node].symbol == NO_SYMBOL && bits < PEEK_BITS) {
      node = ((index >> bits) & 1u) != 0 ? nodes[node].right : nodes[node].left;
      ++bits;
    }
    decode.peek[index] = PeekEntry{static_cast<std::int16_t>(node), static_cast<std::int16_t>(bits)};
  }
}

// Makes `decode` hold the tree of `weights`; false when the weights cannot
// be rebuilt into a tree.
bool prepare_decode_tables(DecodeTables& decode, const WeightTable& weights) {
  if (decode.valid && decode.weights == weights) return true;
  decode.valid = false;
  if (!build_code_tree(weights, decode.tree)) return false;
  decode.weights = weights;
  build_peek_table(decode);
  decode.valid = true;
  return true;
}

// Walks the code tree from the root, bit 0 to the left, bit 1 to the right.
int get_symbol(BitReader& reader, const DecodeTables& decode) {
  const std::array<TreeNode, MAX_TREE_NODES>& nodes = decode.tree.nodes;
  std::int32_t node = decode.tree.root;
  if (reader.in_pos + 2 < reader.packed.size()) {
    const std::uint32_t next = (reader.packed[reader.in_pos] | reader.packed[reader.in_pos + 1] << 8 |
                                static_cast<std::uint32_t>(reader.packed[reader.in_pos + 2]) << 16) >>
                               reader.in_bit;
    const PeekEntry& entry = decode.peek[next & ((1u << PEEK_BITS) - 1)];
    node = entry.node;
    const int taken = reader.in_bit + entry.bits;
    reader.in_pos += static_cast<std::size_t>(taken / 8);
    reader.in_bit = taken % 8;
  }
  while (nodes[node].symbol == NO_SYMBOL && !reader.overrun) {
    node = get_bit(reader) ? nodes[node].right : nodes[node].left;
  }
  return nodes[node].symbol;
}

// Decodes the stream at in_pos into out.
Status decode_stream_bits(BitReader& reader, const DecodeTables& decode, std::vector<std::uint8_t>& out) {
  start_read_bits(reader);
  const std::size_t size = out.size();
  std::size_t decoded_length = 0;
  while (decoded_length < size) {
    const int symbol = get_symbol(reader, decode);
    if (reader.overrun) return engine_error(PACK_DAMAGED);
    if (symbol < SYM_RUN) {
      out[decoded_length++] = static_cast<std::uint8_t>(symbol);
    } else if (symbol == SYM_RUN) {
      if (decoded_length == 0) return engine_error(PACK_DAMAGED);  // nothing to repeat
      const std::size_t count = get_bits(reader, RUN_LENGTH_BITS) + MIN_RUN;
      if (reader.overrun) return engine_error(PACK_DAMAGED);
      if (decoded_length + count > size) return engine_error(PACK_SIZE_MISMATCH);
      const std::uint8_t previous = out[decoded_length - 1];
      for (std::size_t k = 0; k < count; ++k) out[decoded_length++] = previous;
    } else {
      const int width = position_width_at(static_cast<std::int64_t>(decoded_length));
      const std::size_t length = static_cast<std::size_t>(symbol - SYM_MATCH_BASE);
      const std::size_t source = get_bits(reader, width);
      if (reader.overrun || source >= decoded_length) return engine_error(PACK_DAMAGED);
      if (decoded_length + length > size) return engine_error(PACK_SIZE_MISMATCH);
      // Byte by byte: a copy may overlap the bytes it produces.
      for (std::size_t k = 0; k < length; ++k) out[decoded_length++] = out[source + k];
    }
  }
  return {};
}

// Reads the code table and makes the context's tables hold its tree; on
// success leaves the position of the directory in dir_start.
Status open_packed(DecodeContext& context, BitReader& reader, std::size_t& dir_start) {
  if (!context.tables) {
    context.tables.reset(new (std::nothrow) DecodeTables);
    if (!context.tables) return engine_error(PACK_NO_MEMORY);
  }
  WeightTable weights{};
  if (!read_code_table(reader, weights) || !prepare_decode_tables(*context.tables, weights)) {
    return engine_error(PACK_DAMAGED);
  }
  const std::span<const std::uint8_t> packed = reader.packed;
  dir_start = header_layout(reader.in_pos, 0).dir_start;
  // The first entry gives the directory's length: stream 0's bits follow it.
  if (dir_start + DIR_ENTRY_SIZE > packed.size()) return engine_error(PACK_DAMAGED);
  const std::uint32_t first = read_be16(packed, dir_start);
  const bool sound = first != 0 && first % DIR_ENTRY_SIZE == 0 && dir_start + first <= packed.size();
  if (!sound) return engine_error(PACK_DAMAGED);
  return {};
}

}  // namespace

Result<std::int32_t> packed_stream_count(DecodeContext& context, std::span<const std::uint8_t> packed) {
  BitReader reader{packed, 0, 0, false};
  std::size_t dir_start = 0;
  if (Status opened = open_packed(context, reader, dir_start); !opened) return std::move(opened).error();
  return static_cast<std::int32_t>(read_be16(packed, dir_start) / DIR_ENTRY_SIZE);
}

Result<std::vector<std::int32_t>> packed_stream_bytes(DecodeContext& context, std::span<const std::uint8_t> packed) {
  BitReader reader{packed, 0, 0, false};
  std::size_t dir_start = 0;
  if (Status opened = open_packed(context, reader, dir_start); !opened) return std::move(opened).error();
  // open_packed has seen that the directory, which ends where stream 0's
  // bits begin, lies inside the packed stream.
  const std::size_t count = read_be16(packed, dir_start) / DIR_ENTRY_SIZE;
  std::vector<std::int32_t> bytes;
  try {
    bytes.resize(count);
  } catch (const std::bad_alloc&) {
    return engine_error(PACK_NO_MEMORY);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t begin = dir_start + read_be16(packed, dir_start + DIR_ENTRY_SIZE * k);
    const std::size_t end =
        k + 1 < count ? dir_start + read_be16(packed, dir_start + DIR_ENTRY_SIZE * (k + 1)) : packed.size();
    if (begin > end || end > packed.size()) return engine_error(PACK_DAMAGED);
    bytes[k] = static_cast<std::int32_t>(end - begin);
  }
  return bytes;
}

Status decompress_stream(DecodeContext& context, std::span<const std::uint8_t> packed, std::int32_t index,
                         std::vector<std::uint8_t>& out) {
  out.clear();
  BitReader reader{packed, 0, 0, false};
  std::size_t dir_start = 0;
  if (Status opened = open_packed(context, reader, dir_start); !opened) return opened;
  if (index < 0 || static_cast<std::uint32_t>(index) >= read_be16(packed, dir_start) / DIR_ENTRY_SIZE) {
    return engine_error(PACK_DAMAGED);
  }
  const std::size_t entry = dir_start + DIR_ENTRY_SIZE * static_cast<std::size_t>(index);
  const std::size_t bits_at = dir_start + read_be16(packed, entry);
  const std::size_t unpacked_size = read_be16(packed, entry + 2);
  if (bits_at > packed.size()) return engine_error(PACK_DAMAGED);
  try {
    out.assign(unpacked_size, 0);
  } catch (const std::bad_alloc&) {
    return engine_error(PACK_NO_MEMORY);
  }
  reader.in_pos = bits_at;
  Status decoded = decode_stream_bits(reader, *context.tables, out);
  if (!decoded && decoded.error().code == PACK_DAMAGED) out.clear();
  return decoded;
}

}  // namespace prgpack::engine
