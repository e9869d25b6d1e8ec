// The engine's writer driven step by step, as the tests take it apart: the
// weights of whole token lists, each stream's bits in a buffer of its own,
// and the packed stream put together from them. The engine itself counts
// as it parses and writes every stream straight into the packed stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/state.h"

namespace prgpack::engine {

// The weights of the symbols of all token lists.
inline WeightTable count_symbol_weights(std::span<const std::vector<Token>> token_lists) {
  return scale_symbol_weights(count_symbols(token_lists));
}

// The bit stream of one token list, its last byte filled up with zero bits.
inline void encode_stream(const StoredCodes& codes, const std::vector<Token>& tokens, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(bytes_of_bits(token_bits(tokens, codes.lengths))));
  encode_stream_into(codes, tokens, out);
}

// lay_out_packed from the bit streams themselves.
inline Status lay_out_packed(const WeightTable& weights, const CodeTree& tree,
                             std::span<const std::vector<std::uint8_t>> bit_streams,
                             std::span<const std::span<const std::uint8_t>> streams, PackedLayout& layout) {
  std::array<std::size_t, MAX_STREAMS> sizes;
  for (std::size_t k = 0; k < bit_streams.size(); ++k) sizes[k] = bit_streams[k].size();
  return lay_out_packed(weights, tree, std::span(sizes).first(bit_streams.size()), streams, layout);
}

// Writes the packed stream laid out by lay_out_packed into `out`, which
// holds exactly layout.size bytes.
inline void write_packed(const PackedLayout& layout, std::span<const std::vector<std::uint8_t>> bit_streams,
                         std::span<std::uint8_t> out) {
  write_packed_header(layout, out);
  for (std::size_t k = 0; k < layout.stream_count; ++k) {
    const std::span<std::uint8_t> bits = stream_bits(layout, k, out);
    std::copy(bit_streams[k].begin(), bit_streams[k].end(), bits.begin());
  }
}

}  // namespace prgpack::engine
