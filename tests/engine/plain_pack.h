// A direct, slow transcription of the whole compression (plain search, the
// parse with full-width cells, the code construction with its linear
// least-weight scan, a bit-at-a-time writer, all 16 passes), kept as the
// oracle for the engine's packed streams.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "engine/state.h"

namespace prgpack::engine::testing {

// The packed stream of the streams, or an empty vector when the writer
// refuses them.
std::vector<std::uint8_t> plain_pack(std::span<const std::span<const std::uint8_t>> streams);

// The code construction on its own: the bits of each symbol's code (the
// first branch first) and the codes' lengths (ABSENT_SYMBOL_COST for symbols
// without a leaf); false when no symbol has a weight or a merge finds no
// entry lighter than WEIGHT_BOUND.
bool plain_codes(const WeightTable& weights, std::array<std::vector<int>, NUM_SYMBOLS>& codes, CostTable& code_length);

}  // namespace prgpack::engine::testing
