/*
 * Builds and takes apart packed streams one bit at a time, so that the tests can hold the engine's
 * output against plain code. The writer and the reader share one layout: the code table padded to
 * an even length, a space word, a directory of four bytes per stream, then each stream's bits from
 * a fresh byte. They also share one flat token form, so the weights and token lists that the
 * reader returns can go straight back into the writer and be compared byte for byte. Both take
 * their codes from build_code_tree; the remaining helpers run the engine's own search, packer and
 * decoder.
 */
#include "dense_support.h"

#include <algorithm>
#include <numeric>

#include "support.h"

namespace prgpack::engine::testing {

std::vector<std::vector<ParseCell>> searched_streams(std::span<const std::span<const std::uint8_t>> streams) {
  std::vector<std::vector<ParseCell>> cells;
  for (const auto& stream : streams) cells.push_back(searched_cells(stream));
  return cells;
}

namespace {

// Bits fill a byte from its lowest bit up, while a value goes out highest bit first. Between
// start() and end() nothing else may append to `out`, since put_bit writes into its last byte.
struct BitOut {
  std::vector<std::uint8_t>& out;
  int bit_pos = 0;

  void start() {
    bit_pos = 0;
    out.push_back(0);
  }
  void put_bit(std::uint32_t bit) {
    out.back() = static_cast<std::uint8_t>(out.back() | (bit << bit_pos));
    // The next byte is opened as soon as one is full, so a stream of exactly eight bits leaves an
    // empty byte for end() to drop. An empty stream likewise ends up with no bytes.
    if (++bit_pos == 8) start();
  }
  void put_bits(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) put_bit((value >> i) & 1u);
  }
  // Drops the byte opened for the next bit when it holds none.
  void end() {
    if (bit_pos == 0) out.pop_back();
  }
};

// High byte first. Only 16 bits are kept, so sizes and offsets have to stay below 65536.
void put_word(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

std::size_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::size_t>(bytes[at]) << 8 | bytes[at + 1];
}

}  // namespace

std::vector<std::uint8_t> write_with_weights(const WeightTable& weights,
                                             std::span<const std::span<const std::uint8_t>> streams,
                                             std::span<const std::vector<Token>> token_lists) {
  CodeTree tree;
  if (!build_code_tree(weights, tree)) return {};
  CodeBook codes;
  CostTable code_length;
  assign_codes(tree, codes, code_length);
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  // The vector copies the range only once its arguments are evaluated, so write_code_table has
  // filled the array by then.
  std::vector<std::uint8_t> out(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(write_code_table(weights, table)));
  if (out.size() % 2 != 0) out.push_back(0);
  const std::size_t space_at = out.size();
  int present = 0;
  for (const std::int32_t w : weights) present += w != 0 ? 1 : 0;
  const std::size_t dir_start = space_at + 2;
  out.resize(dir_start + 4 * streams.size());
  // Four bytes for each present symbol but one, and six per stream: four symbols and one stream
  // give 4 * 3 + 6 = 18. read_back expects the same sum.
  put_word(out, space_at, 4 * static_cast<std::size_t>(present - 1) + 6 * streams.size());
  for (std::size_t k = 0; k < streams.size(); ++k) {
    // Offsets count from the directory's start and are taken before the stream's first byte is
    // opened. With two streams the first offset is therefore 8, the directory's own length.
    put_word(out, dir_start + 4 * k, out.size() - dir_start);
    put_word(out, dir_start + 4 * k + 2, streams[k].size());
    BitOut bits{out};
    bits.start();
    const std::vector<Token>& tokens = token_lists[k];
    // A literal takes one entry, a run two (symbol, length field), a back-reference three (symbol,
    // width, source). The step must match the kind, or an operand would be read as a symbol.
    for (std::size_t i = 0; i < tokens.size();) {
      const int symbol = tokens[i];
      const SymbolCode& code = codes[static_cast<std::size_t>(symbol)];
      bits.put_bits(code.bits, code.length);
      if (symbol < SYM_RUN) {
        i += 1;
      } else if (symbol == SYM_RUN) {
        bits.put_bits(static_cast<std::uint32_t>(tokens[i + 1]), RUN_LENGTH_BITS);
        i += 2;
      } else {
        bits.put_bits(static_cast<std::uint16_t>(tokens[i + 2]), tokens[i + 1]);
        i += 3;
      }
    }
    bits.end();
  }
  return out;
}

// One context serves all the streams in turn. A return value other than the input's size counts as
// failure, and the bytes are compared only after that.
bool decodes_to(std::span<const std::uint8_t> packed, std::span<const std::span<const std::uint8_t>> streams) {
  DecodeContext context;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    std::vector<std::uint8_t> out;
    if (decompress(context, packed, static_cast<std::int32_t>(k), out) !=
        static_cast<std::int32_t>(streams[k].size())) {
      return false;
    }
    if (!std::equal(out.begin(), out.end(), streams[k].begin(), streams[k].end())) return false;
  }
  return true;
}

namespace {

// Reads the bits of one stream, from `at` up to (not including) `end`.
struct BitIn {
  std::span<const std::uint8_t> bytes;
  std::size_t at;
  std::size_t end;
  int bit = 0;
  // Stays set once a read has passed `end`. Such a read gives 0, so the caller can finish its
  // token and look at the flag once afterwards.
  bool overrun = false;

  std::uint32_t get_bits(int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
      if (at >= end) {
        overrun = true;
        return 0;
      }
      value = value << 1 | ((bytes[at] >> bit) & 1u);
      if (++bit == 8) {
        bit = 0;
        ++at;
      }
    }
    return value;
  }
};

}  // namespace

ReadBack read_back(std::span<const std::uint8_t> packed, std::span<const std::span<const std::uint8_t>> streams) {
  ReadBack back;
  // Returns a copy of what was gathered so far, so a faulty result still holds the weights read
  // and the token lists of the streams before the fault.
  auto fail = [&back](const std::string& text) {
    back.fault = text;
    return back;
  };
  // The code table: a byte of 0xE0 or more and the weight behind it stand
  // for (byte - 0xE0 + 1) equal weights.
  std::size_t at = 0;
  for (int i = 0; i < NUM_SYMBOLS;) {
    if (at >= packed.size()) return fail("the code table runs past the end");
    const int b = packed[at++];
    if (b >= 0xE0) {
      // The bytes 0xE2, 7 stand for three weights of 7.
      const int count = b - 0xE0 + 1;
      if (at >= packed.size()) return fail("the code table runs past the end");
      if (i + count > NUM_SYMBOLS) return fail("a repeat pair runs past symbol 320");
      const int v = packed[at++];
      for (int k = 0; k < count; ++k) back.weights[i++] = v;
    } else {
      back.weights[i++] = b;
    }
  }
  const std::int32_t sum = std::accumulate(back.weights.begin(), back.weights.end(), 0);
  if (sum >= 32767) return fail("the weights sum to " + std::to_string(sum));
  const auto present = std::count_if(back.weights.begin(), back.weights.end(), [](std::int32_t w) { return w != 0; });
  if (present == 0) return fail("no symbol has a weight");

  const std::size_t n = streams.size();
  const std::size_t space_at = at + (at & 1);
  const std::size_t dir_start = space_at + 2;
  // This one check covers every directory word read below, including the look ahead to the next
  // stream's offset.
  if (packed.size() < dir_start + 4 * n) return fail("the directory runs past the end");
  if (word_at(packed, space_at) != static_cast<std::size_t>(4 * (present - 1)) + 6 * n) {
    return fail("space word " + std::to_string(word_at(packed, space_at)));
  }
  CodeTree tree;
  if (!build_code_tree(back.weights, tree)) return fail("the decoder cannot build the tree");

  for (std::size_t k = 0; k < n; ++k) {
    const std::string stream = "stream " + std::to_string(k) + ": ";
    const std::size_t offset = word_at(packed, dir_start + 4 * k);
    if (k == 0 && offset != 4 * n) return fail(stream + "its bits do not follow the directory");
    if (word_at(packed, dir_start + 4 * k + 2) != streams[k].size()) return fail(stream + "unpacked size");
    // A stream ends where the next one's offset points, the last at the end of the data. Extra
    // bytes anywhere thus show up as unused bytes of the stream before them.
    const std::size_t end = k + 1 < n ? dir_start + word_at(packed, dir_start + 4 * k + 4) : packed.size();
    if (dir_start + offset > end || end > packed.size()) return fail(stream + "its bits end before they begin");
    BitIn in{packed, dir_start + offset, end};
    std::vector<std::uint8_t> out;
    std::vector<Token> tokens;
    // Width of a back-reference's source, starting afresh for each stream. The shortest match is 3
    // bytes and must end by the output position p, so the source is at most p - 3: up to p = 18 it
    // fits 4 bits, at 19 it can be 16 and takes 5, at 35 it takes 6.
    int width = 4;
    std::size_t limit = 16;
    while (out.size() < streams[k].size()) {
      std::int32_t node = tree.root;
      // Only leaves carry a symbol. With a single present symbol the root is the leaf and no bit
      // is read. Past the end the zeros of get_bits lead left until a leaf is reached.
      while (tree.nodes[static_cast<std::size_t>(node)].symbol == NO_SYMBOL) {
        const TreeNode& branch = tree.nodes[static_cast<std::size_t>(node)];
        node = in.get_bits(1) != 0 ? branch.right : branch.left;
      }
      const int symbol = tree.nodes[static_cast<std::size_t>(node)].symbol;
      const std::size_t p = out.size();
      tokens.push_back(static_cast<Token>(symbol));
      if (symbol < 256) {
        out.push_back(static_cast<std::uint8_t>(symbol));
      } else if (symbol == 256) {
        const auto value = static_cast<int>(in.get_bits(5));
        tokens.push_back(static_cast<Token>(value));
        if (p == 0) return fail(stream + "a run before the first byte");
        if (p + static_cast<std::size_t>(value) + 2 > streams[k].size()) return fail(stream + "a run past the end");
        // The field counts from two copies: A, then a run with field 1, gives AAAA.
        out.insert(out.end(), static_cast<std::size_t>(value) + 2, out.back());
      } else {
        // Symbol 257 is a match of 3 bytes, 260 one of 6.
        const auto length = static_cast<std::size_t>(symbol - 254);
        // A loop, because literals and runs may have moved the position past several limits since
        // the last back-reference.
        while (limit + 3 <= p) {
          limit *= 2;
          ++width;
        }
        const std::size_t source = in.get_bits(width);
        tokens.push_back(static_cast<Token>(width));
        tokens.push_back(static_cast<Token>(source));
        if (source + length > p) {
          return fail(stream + "a back-reference at " + std::to_string(p) + " from " + std::to_string(source) +
                      " overlaps its own bytes");
        }
        if (p + length > streams[k].size()) return fail(stream + "a back-reference past the end");
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[source + i]);
      }
      if (in.overrun) return fail(stream + "its tokens run past its bits");
    }
    if (!std::equal(out.begin(), out.end(), streams[k].begin(), streams[k].end())) {
      return fail(stream + "the tokens give other bytes");
    }
    // A byte begun counts as used; with `bit` at 0 the reader already stands on the next unread
    // byte.
    const std::size_t used = in.at + (in.bit != 0 ? 1 : 0);
    if (used != end) return fail(stream + "its bits hold " + std::to_string(end - used) + " bytes behind its tokens");
    // Bits are taken from the low end, so the unused ones are the high ones: after three bits, the
    // byte shifted right by 3 must be 0.
    if (in.bit != 0 && (packed[in.at] >> in.bit) != 0) return fail(stream + "unused bits of its last byte are set");
    back.token_lists.push_back(std::move(tokens));
  }
  return back;
}

std::int32_t compress_dense(std::span<const std::span<const std::uint8_t>> streams, std::vector<std::uint8_t>& packed,
                            int threads) {
  PackContext context;
  context.options.threads = threads;
  context.options.dense = true;
  return compress(context, streams, packed);
}

// Calls dense_pack directly, without the comparison with the default packing that compress_dense
// goes through, so the size found here can be larger than the default's.
dense::DenseResult dense_result(std::span<const std::span<const std::uint8_t>> streams, dense::DenseTables tables) {
  const std::vector<std::vector<ParseCell>> cells = searched_streams(streams);
  WorkerPool pool(0);
  dense::DenseResult result;
  dense::dense_pack(cells, pool, result, nullptr, tables);
  return result;
}

}  // namespace prgpack::engine::testing
