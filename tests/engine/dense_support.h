// Helpers of the dense packing's tests and benchmark: the searched cells of
// several streams, a plain writer that lays out a packed stream from a given
// weight table and token lists with the codes of the engine's own tree
// construction, and a reader that takes a packed stream apart with the tree
// a decoder builds, checking every rule of the format on the way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/dense.h"

namespace prgpack::engine::testing {

// The engine's search over each stream, one cell array per stream.
std::vector<std::vector<ParseCell>> searched_streams(std::span<const std::span<const std::uint8_t>> streams);

// The packed stream that stores `weights` and codes `token_lists` (one per
// stream of `streams`) with the codes build_code_tree and assign_codes give
// for those weights, one bit at a time; empty when the tree cannot be built.
std::vector<std::uint8_t> write_with_weights(const WeightTable& weights,
                                             std::span<const std::span<const std::uint8_t>> streams,
                                             std::span<const std::vector<Token>> token_lists);

// True when every stream of `packed` decodes (decompress_stream) to the
// corresponding input stream.
bool decodes_to(std::span<const std::uint8_t> packed, std::span<const std::span<const std::uint8_t>> streams);

// A packed stream taken apart: its stored weights and, per stream, the
// token list its bits hold, read with the tree build_code_tree makes of those
// weights, as every decoder reads them.
struct ReadBack {
  WeightTable weights{};
  std::vector<std::vector<Token>> token_lists;
  std::string fault;  // the first rule broken, "" when none
};

// Reads `packed`, which should hold `streams`, and checks on the way that
// the stored weights sum below WEIGHT_BOUND; the space word, the pad byte
// and the directory are as the layout defines them; every token is one the
// format allows where it stands (no run before the first byte, a
// back-reference's width the one of its output position, its source and
// length inside the bytes already produced: no overlap with its own bytes),
// the tokens give back exactly the stream's bytes and end with its bit
// stream, whose unused last bits are zero; and no byte follows the last
// stream.
ReadBack read_back(std::span<const std::uint8_t> packed, std::span<const std::span<const std::uint8_t>> streams);

// compress_streams with PackOptions::dense on `threads` threads.
std::int32_t compress_dense(std::span<const std::span<const std::uint8_t>> streams, std::vector<std::uint8_t>& packed,
                            int threads = 1);

// What dense_pack finds for the streams, on the caller's thread alone.
dense::DenseResult dense_result(std::span<const std::span<const std::uint8_t>> streams,
                                dense::DenseTables tables = dense::DenseTables::both);

}  // namespace prgpack::engine::testing
