// A direct, slow transcription of the match and run search, kept as the
// oracle for the engine's fast search.
#pragma once

#include <span>
#include <vector>

#include "engine/state.h"

namespace prgpack::engine::testing {

// Fills the search fields of cells[0..n-1] (cells must hold n + 1 cells).
void plain_search_stream(std::span<const std::uint8_t> data, std::vector<ParseCell>& cells);

}  // namespace prgpack::engine::testing
