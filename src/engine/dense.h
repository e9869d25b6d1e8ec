// Denser packing for the same decoder: the stored weights are chosen for the
// size of the whole packed stream, its run-length coded code table included,
// instead of being scaled from the symbol counts. Every table chosen here is
// one the decoder rebuilds into its tree exactly as it does today, so a
// packed stream written with it is read by every existing reader.
//
// Engine-internal. Every function works on its arguments only.
#pragma once

#include <array>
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

// The search of the adjusted table evaluates J at most this often per
// dense_pack call (the designed table's: DESIGN_EVALUATIONS). A count, not a
// time, keeps the output the same on every machine; it bounds the time of
// large inputs, whose tables are a small share of their size.
inline constexpr std::int64_t DENSE_EVALUATIONS = 20000;

// What is left of the search's evaluations; an exhausted budget makes every
// further evaluation fail (and ends a sweep of cuts), so nothing more is
// changed. With a meter, every EVALUATION_BATCH evaluations and every
// CUT_BATCH cuts are counted there, and a cancel seen then spends the
// budget, so that the search ends at once.
struct SearchBudget {
  std::int64_t evaluations = DENSE_EVALUATIONS;
  PackMeter* meter = nullptr;
  std::int64_t uncounted = 0;       // evaluations not yet told to the meter
  std::int64_t uncounted_cuts = 0;  // table cuts (swept_cuts) not yet told to it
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

// ---- The table designed whole -------------------------------------------------
//
// The other way to a table: the symbols, in table order, are cut into
// stretches of one level each, a level standing for a weight and so for a
// code depth, by a dynamic programme that prices every stretch exactly: the
// bytes the table's run-length coding spends on it and the code bits its
// symbols then cost. A penalty on code space keeps the levels to a tree the
// decoder can build; falling step by step, it gives a row of cuts, each
// judged by J on the decoder's real tree.

// Bytes write_code_table spends on `length` equal weights `weight` between
// unequal neighbours: a repeat pair for every full TABLE_MAX_REPEAT of them,
// then for the rest a pair, or one byte per weight where takes_repeat_pair
// says no pair is needed.
std::int64_t run_table_bytes(int length, std::int32_t weight);

// A symbol at level e (0..TOP_LEVEL) gets the weight 2^e, and so, in a tree
// of 2^d units of weight, a code of d - e bits; the top level gets a weight
// of its own (2^8 does not fit a byte; 255 is nearest, 223 the largest that
// a lone weight codes in one byte). NO_LEVEL is the weight 0: no code.
inline constexpr int TOP_LEVEL = 8;
inline constexpr int NO_LEVEL = -1;
std::int32_t level_weight(int level, std::int32_t top_weight);

// What a cut pays, in CUT_SCALE-ths of a code bit: byte_bits code bits for
// every table byte, `penalty` for every unit of code space (a symbol at
// level e takes 2^e units). The top level's weight is top_weight.
inline constexpr std::int64_t CUT_SCALE = 1 << 16;
struct CutPrices {
  std::int64_t byte_bits = 8;
  std::int64_t penalty = 0;
  std::int32_t top_weight = MAX_WEIGHT;
};

using Levels = std::array<std::int8_t, NUM_SYMBOLS>;

struct TableCut {
  Levels levels{};         // of each symbol; NO_LEVEL only where nothing occurs
  std::int64_t cost = 0;   // the least cost (see cut_table)
  std::int64_t space = 0;  // the code space taken: the sum of 2^level; no less than the sum of the weights
};

// Cuts the symbols of `counts` (at most NUM_SYMBOLS, in table order) into
// stretches of one level each at least cost: CUT_SCALE * (byte_bits for
// each table byte, counted by run_table_bytes, less level * count for each
// symbol, since a level deeper costs each occurrence a bit more) plus penalty
// for each unit of code space. Only a stretch of symbols that do not occur
// may have no level. Two adjacent stretches of one level are priced apart;
// the writer codes them as one run, which never takes more bytes. Of equal
// costs, the cut of every prefix keeps the shortest last stretch, then the
// lowest level (no level lowest). Counts summing below 2^25 and penalties
// below 2^44 keep every cost far from overflowing.
TableCut cut_table(std::span<const std::int64_t> counts, const CutPrices& prices);

// The weights of a cut's levels.
WeightTable cut_weights(const Levels& levels, std::int32_t top_weight);

// The distinct cuts of `counts` met as the penalty falls: halved from one
// at which every symbol that occurs is at level 0 until the cut takes
// SWEEP_FIRST_SPACE units, then cut by a 32nd at every step until it would
// take WEIGHT_BOUND units or more, or SWEEP_CUTS cuts have been made. Their
// code space rises from cut to cut, and each table's weights sum below
// WEIGHT_BOUND. With a meter in `budget`, every CUT_BATCH cuts are counted
// there, and a cancel seen then ends the sweep (and spends the budget).
inline constexpr std::int64_t SWEEP_FIRST_SPACE = 512;
inline constexpr int SWEEP_CUTS = 200;
std::vector<TableCut> swept_cuts(const SymbolCounts& counts, std::int32_t top_weight, SearchBudget& budget);

// A table designed whole for `counts` (which must hold a symbol): of the
// default scaling and every swept cut's table for each of the top weights,
// the one of least J, improved by single-weight steps. Always allowed for
// `counts`; its J is no larger than the default scaling's.
inline constexpr std::int32_t DESIGN_TOP_WEIGHTS[] = {MAX_WEIGHT, TABLE_PLAIN_MAX};
WeightTable design_weights(const SymbolCounts& counts, std::size_t stream_count, SearchBudget& budget);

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

// The designed table's rounds of parsing and designing again, at most, and
// the weight tables its J may judge in all of them.
inline constexpr int DESIGN_ROUNDS = 2;
inline constexpr std::int64_t DESIGN_EVALUATIONS = 16000;

// The weight tables dense_pack looks for: both, or one alone (what the
// tests and the benchmark compare).
enum class DenseTables { both, adjusted, designed };

// The denser packing of streams given by their searched cells (as
// search_stream leaves them, lengths not yet narrowed): a pass loop whose
// parses offer every length; on the counts of its smallest pass, the table
// adjusted (a weight search, then rounds of parsing under the table found,
// recounting and refining while the exact size drops) and the table designed
// whole (design_weights, then rounds of parsing under it and designing from
// the new counts while the exact size drops). Fills `result` with the table
// of least E found, its size and its parse (size OBJECTIVE_NONE when there
// is no token at all); of equal sizes, the adjusted table's. Each parse of
// the streams runs on the workers of `pool`; the result does not depend on
// their number. Throws std::bad_alloc. `meter`, when given, is told of every
// parse, weight table and cut; once it shows a cancel, dense_pack returns
// soon with `result` unfinished.
void dense_pack(std::span<const std::vector<ParseCell>> cells, WorkerPool& pool, DenseResult& result,
                PackMeter* meter = nullptr, DenseTables tables = DenseTables::both);

}  // namespace prgpack::engine::dense
