// Helpers of the dense packing's tests and benchmark: the searched cells of
// several streams, and a plain writer that lays out a packed stream from a
// given weight table and token lists with the codes of the engine's own tree
// construction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/dense.h"

namespace prgpack::engine::testing {

// The engine's search over each stream, one cell array per stream.
std::vector<std::vector<ParseCell>> searched_streams(std::span<const std::span<const std::uint8_t>> streams);

// The packed stream that stores `weights` and codes `token_lists` (one per
// stream of `streams`) with the codes build_code_tree and assign_codes give
// for those weights, one bit at a time. Uses the engine's module state for
// the code construction.
std::vector<std::uint8_t> write_with_weights(const dense::Weights& weights,
                                             std::span<const std::span<const std::uint8_t>> streams,
                                             std::span<const std::vector<Token>> token_lists);

// True when every stream of `packed` decodes (decompress_stream) to the
// corresponding input stream.
bool decodes_to(std::span<const std::uint8_t> packed, std::span<const std::span<const std::uint8_t>> streams);

}  // namespace prgpack::engine::testing
