// Packed stream reader: rebuilds the code tree from the stored weights and
// decodes one stream. Every read is checked against the packed stream's
// length, so damaged input ends in PACK_DAMAGED (or PACK_SIZE_MISMATCH for
// tokens that overrun the stated size) and never outside a buffer.
#include <algorithm>
#include <array>
#include <new>

#include "engine/state.h"

namespace prgpack::engine {

namespace {

struct BitReader {
  std::span<const std::uint8_t> packed;
  std::size_t in_pos = 0;
  int in_bit = 0;
  bool overrun = false;  // a read past the end of the packed stream
};
BitReader reader;

int read_byte() {
  if (reader.in_pos >= reader.packed.size()) {
    reader.overrun = true;
    return 0;
  }
  return reader.packed[reader.in_pos++];
}

void start_read_bits() { reader.in_bit = 0; }

int get_bit() {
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

std::uint32_t get_bits(int n) {
  std::uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 1) | static_cast<std::uint32_t>(get_bit());
  return value;
}

// Fills symbol_weights; false when a repeat pair reaches past the last
// symbol or the table runs past the end of the input.
bool read_code_table() {
  int i = 0;
  while (i < NUM_SYMBOLS) {
    const int b = read_byte();
    if (b > TABLE_PLAIN_MAX) {
      const int count = (b & 31) + 1;
      const int weight = read_byte();
      if (i + count > NUM_SYMBOLS) return false;
      for (int k = 0; k < count; ++k) symbol_weights[i + k] = weight;
      i += count;
    } else {
      symbol_weights[i++] = b;
    }
    if (reader.overrun) return false;
  }
  return true;
}

// The node reached from the root by each combination of the next PEEK_BITS
// bits (the first bit in bit 0 of the index), and how many of them the walk
// took: one lookup replaces up to PEEK_BITS steps of the tree walk.
constexpr int PEEK_BITS = 10;
struct PeekEntry {
  std::int16_t node;
  std::int16_t bits;
};

// The decoding structures of the last code table read. Unpacking all streams
// of a packed stream means one call per stream, each reading the same table:
// the tree is rebuilt only when the weights differ from the last ones.
struct DecodeTables {
  bool valid = false;
  std::array<std::int32_t, NUM_SYMBOLS> weights{};
  std::array<TreeNode, MAX_TREE_NODES> nodes{};
  std::int32_t root = -1;
  std::array<PeekEntry, std::size_t{1} << PEEK_BITS> peek{};
};
DecodeTables decode;

void build_peek_table() {
  for (std::size_t index = 0; index < decode.peek.size(); ++index) {
    std::int32_t node = decode.root;
    int bits = 0;
    while (decode.nodes[node].symbol == NO_SYMBOL && bits < PEEK_BITS) {
      node = ((index >> bits) & 1u) != 0 ? decode.nodes[node].right : decode.nodes[node].left;
      ++bits;
    }
    decode.peek[index] = PeekEntry{static_cast<std::int16_t>(node), static_cast<std::int16_t>(bits)};
  }
}

// Makes `decode` hold the tree of symbol_weights; false when the weights
// cannot be rebuilt into a tree.
bool prepare_decode_tables() {
  if (decode.valid && decode.weights == symbol_weights) return true;
  decode.valid = false;
  const bool built = build_code_tree();
  if (built) {
    std::copy(tree_nodes.begin(), tree_nodes.begin() + tree_node_count, decode.nodes.begin());
    decode.root = tree_root;
    decode.weights = symbol_weights;
    build_peek_table();
    decode.valid = true;
  }
  free_code_tree();
  return built;
}

// Walks the code tree from the root, bit 0 to the left, bit 1 to the right.
int get_symbol() {
  const std::array<TreeNode, MAX_TREE_NODES>& nodes = decode.nodes;
  std::int32_t node = decode.root;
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
    node = get_bit() ? nodes[node].right : nodes[node].left;
  }
  return nodes[node].symbol;
}

// Decodes the stream at in_pos into out; returns the error code.
std::int32_t decode_stream_bits(std::vector<std::uint8_t>& out) {
  start_read_bits();
  int width = INITIAL_POSITION_WIDTH;
  std::size_t limit = INITIAL_POSITION_LIMIT;
  const std::size_t size = out.size();
  std::size_t decoded_length = 0;
  while (decoded_length < size) {
    const int symbol = get_symbol();
    if (reader.overrun) return PACK_DAMAGED;
    if (symbol < SYM_RUN) {
      out[decoded_length++] = static_cast<std::uint8_t>(symbol);
    } else if (symbol == SYM_RUN) {
      if (decoded_length == 0) return PACK_DAMAGED;  // nothing to repeat
      const std::size_t count = get_bits(RUN_LENGTH_BITS) + MIN_RUN;
      if (reader.overrun) return PACK_DAMAGED;
      if (decoded_length + count > size) return PACK_SIZE_MISMATCH;
      const std::uint8_t previous = out[decoded_length - 1];
      for (std::size_t k = 0; k < count; ++k) out[decoded_length++] = previous;
    } else {
      while (limit + 3 <= decoded_length) {
        limit *= 2;
        ++width;
      }
      const std::size_t length = static_cast<std::size_t>(symbol - SYM_MATCH_BASE);
      const std::size_t source = get_bits(width);
      if (reader.overrun || source >= decoded_length) return PACK_DAMAGED;
      if (decoded_length + length > size) return PACK_SIZE_MISMATCH;
      // Byte by byte: a copy may overlap the bytes it produces.
      for (std::size_t k = 0; k < length; ++k) out[decoded_length++] = out[source + k];
    }
  }
  return PACK_OK;
}

std::uint32_t word_at(std::size_t at) {
  return static_cast<std::uint32_t>(reader.packed[at]) << 8 | reader.packed[at + 1];
}

// Reads the code table and builds its tree; on success leaves the position
// of the directory in dir_start.
bool open_packed(std::span<const std::uint8_t> packed, std::size_t& dir_start) {
  reader = BitReader{packed, 0, 0, false};
  if (!read_code_table() || !prepare_decode_tables()) return false;
  dir_start = ((reader.in_pos + 1) & ~std::size_t{1}) + 2;
  // The first entry gives the directory's length: stream 0's bits follow it.
  if (dir_start + 4 > packed.size()) return false;
  const std::uint32_t first = word_at(dir_start);
  return first != 0 && first % 4 == 0 && dir_start + first <= packed.size();
}

}  // namespace

std::int32_t packed_stream_count(std::span<const std::uint8_t> packed) {
  pack_error = PACK_OK;
  std::size_t dir_start = 0;
  const bool ok = open_packed(packed, dir_start);
  const std::int32_t count = ok ? static_cast<std::int32_t>(word_at(dir_start) / 4) : -1;
  if (!ok) pack_error = PACK_DAMAGED;
  return count;
}

std::int32_t packed_stream_bytes(std::span<const std::uint8_t> packed, std::vector<std::int32_t>& bytes) {
  pack_error = PACK_OK;
  bytes.clear();
  std::size_t dir_start = 0;
  if (!open_packed(packed, dir_start)) {
    pack_error = PACK_DAMAGED;
    return -1;
  }
  // open_packed has seen that the directory, which ends where stream 0's
  // bits begin, lies inside the packed stream.
  const std::size_t count = word_at(dir_start) / 4;
  try {
    bytes.resize(count);
  } catch (const std::bad_alloc&) {
    pack_error = PACK_NO_MEMORY;
    return -1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t begin = dir_start + word_at(dir_start + 4 * k);
    const std::size_t end = k + 1 < count ? dir_start + word_at(dir_start + 4 * (k + 1)) : packed.size();
    if (begin > end || end > packed.size()) {
      bytes.clear();
      pack_error = PACK_DAMAGED;
      return -1;
    }
    bytes[k] = static_cast<std::int32_t>(end - begin);
  }
  return static_cast<std::int32_t>(count);
}

std::int32_t decompress_stream(std::span<const std::uint8_t> packed, std::int32_t index,
                               std::vector<std::uint8_t>& out) {
  pack_error = PACK_OK;
  out.clear();
  std::size_t dir_start = 0;
  if (!open_packed(packed, dir_start) || index < 0 ||
      static_cast<std::uint32_t>(index) >= word_at(dir_start) / 4) {
    pack_error = PACK_DAMAGED;
    return -1;
  }
  const std::size_t entry = dir_start + 4 * static_cast<std::size_t>(index);
  const std::size_t bits_at = dir_start + word_at(entry);
  const std::size_t unpacked_size = word_at(entry + 2);
  if (bits_at > packed.size()) {
    pack_error = PACK_DAMAGED;
    return -1;
  }
  try {
    out.assign(unpacked_size, 0);
  } catch (const std::bad_alloc&) {
    pack_error = PACK_NO_MEMORY;
    return -1;
  }
  reader.in_pos = bits_at;
  pack_error = decode_stream_bits(out);
  if (pack_error == PACK_DAMAGED) out.clear();
  return pack_error == PACK_OK ? static_cast<std::int32_t>(unpacked_size) : -1;
}

}  // namespace prgpack::engine
