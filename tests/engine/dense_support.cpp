#include "dense_support.h"

#include "support.h"

namespace prgpack::engine::testing {

std::vector<std::vector<ParseCell>> searched_streams(std::span<const std::span<const std::uint8_t>> streams) {
  std::vector<std::vector<ParseCell>> cells;
  for (const auto& stream : streams) cells.push_back(searched_cells(stream));
  return cells;
}

namespace {

struct BitOut {
  std::vector<std::uint8_t>& out;
  int bit_pos = 0;

  void start() {
    bit_pos = 0;
    out.push_back(0);
  }
  void put_bit(std::uint32_t bit) {
    out.back() = static_cast<std::uint8_t>(out.back() | (bit << bit_pos));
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

void put_word(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> write_with_weights(const dense::Weights& weights,
                                             std::span<const std::span<const std::uint8_t>> streams,
                                             std::span<const std::vector<Token>> token_lists) {
  symbol_weights = weights;
  if (!build_code_tree()) return {};
  assign_codes();
  std::vector<std::uint8_t> out(MAX_CODE_TABLE);
  out.resize(write_code_table(out.data()));
  if (out.size() % 2 != 0) out.push_back(0);
  const std::size_t space_at = out.size();
  int present = 0;
  for (const std::int32_t w : weights) present += w != 0 ? 1 : 0;
  const std::size_t dir_start = space_at + 2;
  out.resize(dir_start + 4 * streams.size());
  put_word(out, space_at, 4 * static_cast<std::size_t>(present - 1) + 6 * streams.size());
  for (std::size_t k = 0; k < streams.size(); ++k) {
    put_word(out, dir_start + 4 * k, out.size() - dir_start);
    put_word(out, dir_start + 4 * k + 2, streams[k].size());
    BitOut bits{out};
    bits.start();
    const std::vector<Token>& tokens = token_lists[k];
    for (std::size_t i = 0; i < tokens.size();) {
      const int symbol = tokens[i];
      const SymbolCode& code = symbol_codes[static_cast<std::size_t>(symbol)];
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
  free_code_tree();
  return out;
}

bool decodes_to(std::span<const std::uint8_t> packed, std::span<const std::span<const std::uint8_t>> streams) {
  for (std::size_t k = 0; k < streams.size(); ++k) {
    std::vector<std::uint8_t> out;
    if (decompress_stream(packed, static_cast<std::int32_t>(k), out) != static_cast<std::int32_t>(streams[k].size())) {
      return false;
    }
    if (!std::equal(out.begin(), out.end(), streams[k].begin(), streams[k].end())) return false;
  }
  return true;
}

}  // namespace prgpack::engine::testing
