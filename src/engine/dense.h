// Denser packing for the same decoder: the stored weights are chosen for the
// size of the whole packed stream, its run-length coded code table included,
// instead of being scaled from the symbol counts. Every table chosen here is
// one the decoder rebuilds into its tree exactly as it does today, so a
// packed stream written with it is read by every existing reader.
//
// Engine-internal. Every function works on its arguments only.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/pool.h"
#include "engine/progress.h"
#include "engine/state.h"

namespace prgpack::engine::dense {

// The value of an objective for a table the rules refuse.
inline constexpr std::int64_t OBJECTIVE_NONE = std::numeric_limits<std::int64_t>::max();

// ---- The table and the tree --------------------------------------------------

// True when a packed stream may store `weights` for tokens with `counts`:
// every weight in 0..255, a nonzero weight for every symbol that occurs,
// and a sum below WEIGHT_BOUND (so the decoder's construction never fails).
bool weights_allowed(const SymbolCounts& counts, const WeightTable& weights);

// ---- The fixed-count objective and the weight search ----------------------

// J(W): bits of the symbol codes of tokens with `counts` under `weights`,
// plus 8 bits per header byte (header_bytes). OBJECTIVE_NONE when the table
// is not allowed. The bits behind the codes (run values, positions) do not
// depend on the table and are left out.
std::int64_t fixed_count_objective(const SymbolCounts& counts, const WeightTable& weights,
                                   std::size_t stream_count);

// The weight search evaluates J at most this often per dense_pack call. A
// count, not a time, keeps the output the same on every machine; it bounds
// the time of large inputs, whose tables are a small share of their size.
inline constexpr std::int64_t DENSE_EVALUATIONS = 20000;

// What is left of the search's evaluations; an exhausted budget makes every
// further evaluation fail, so nothing more is changed. With a meter, every
// EVALUATION_BATCH evaluations are counted there, and a cancel seen then
// spends the budget, so that the search ends at once.
struct SearchBudget {
  std::int64_t evaluations = DENSE_EVALUATIONS;
  PackMeter* meter = nullptr;
  std::int64_t uncounted = 0;  // evaluations not yet told to the meter
};

// A weight table of least J found for `counts` (which must hold a symbol),
// starting from the candidates (the default scaling, count scalings to
// several top weights, `kept`) and descending from the best of them. `kept`
// may be any table; one not allowed for `counts` is never chosen. The result
// is always allowed and never has a larger J than the default scaling.
WeightTable search_weights(const SymbolCounts& counts, const WeightTable& kept, std::size_t stream_count,
                           SearchBudget& budget);

// Improves `weights` (allowed for `counts`) by rounds of table runs and
// single-weight steps while J drops, at most three times; never raises J.
WeightTable refine_weights(const SymbolCounts& counts, const WeightTable& weights, std::size_t stream_count,
                           SearchBudget& budget);

// ---- Parsing under a code ---------------------------------------------------

// The prices of the code of `weights` with depths `depths`: its depth for
// every symbol of nonzero weight, UNUSABLE_COST for the others; a run costs
// the depth of SYM_RUN plus its RUN_LENGTH_BITS field.
Prices prices_of(const WeightTable& weights, const CostTable& depths);

// The prices of a pass of the pass loop: every symbol at `costs` (code
// lengths as assign_codes gives them, absent symbols at ABSENT_SYMBOL_COST and
// usable), a run at the cost of SYM_RUN plus RUN_LENGTH_BITS.
Prices prices_of(const CostTable& costs);

// Size in bytes of the packed stream that codes `token_lists` with the code
// of `weights`: header_bytes plus every stream's bits rounded up to bytes.
// OBJECTIVE_NONE when the table is not allowed for the tokens.
std::int64_t packed_size_of(const WeightTable& weights, std::span<const std::vector<Token>> token_lists);

// ---- The whole search ---------------------------------------------------------

// The parse of every stream under one code: a token list per stream.
using TokenLists = std::vector<std::vector<Token>>;

// E(W): the size of the packed stream when every stream (given by its
// searched cells) is parsed at least cost under the code of `weights`, with
// the symbols of weight 0 unusable. Fills `token_lists` with that parse.
// OBJECTIVE_NONE when the table cannot be rebuilt or cannot code a stream.
// The streams are parsed on the workers of `pool`. Throws std::bad_alloc.
std::int64_t exact_objective(std::span<const std::vector<ParseCell>> cells, const WeightTable& weights,
                             WorkerPool& pool, TokenLists& token_lists);

struct DenseResult {
  WeightTable weights{};               // the table to store
  std::int64_t size = OBJECTIVE_NONE;  // E(weights): the packed stream's size
  TokenLists token_lists;              // the parse that size is made of
};

// The denser packing of streams given by their searched cells (as
// search_stream leaves them, lengths not yet narrowed): a pass loop whose
// parses offer every length, a weight search on the counts of its smallest
// pass, then rounds of parsing under the table found, recounting and
// refining while the exact size drops. Fills `result` with the table of
// least E found, its size and its parse (size OBJECTIVE_NONE when there is
// no token at all). Each parse of the streams runs on the workers of `pool`;
// the result does not depend on their number. Throws std::bad_alloc.
// `meter`, when given, is told of every parse and weight table; once it
// shows a cancel, dense_pack returns soon with `result` unfinished.
void dense_pack(std::span<const std::vector<ParseCell>> cells, WorkerPool& pool, DenseResult& result,
                PackMeter* meter = nullptr);

}  // namespace prgpack::engine::dense
