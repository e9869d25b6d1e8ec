// Denser packing for the same decoder: the stored weights are chosen for the
// size of the whole packed stream, its run-length coded code table included,
// instead of being scaled from the symbol counts. Every table chosen here is
// one the decoder rebuilds into its tree exactly as it does today, so a
// packed stream written with it is read by every existing reader.
//
// Engine-internal. Every function works on its arguments only: no module
// state is read or written.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/state.h"

namespace prgpack::engine::dense {

// A weight table as the code table stores it: 0..255 per symbol, 0 for a
// symbol without a code.
using Weights = std::array<std::int32_t, NUM_SYMBOLS>;
// Bits per symbol: the depth of its leaf, ABSENT_SYMBOL_COST without one.
using Depths = std::array<std::int32_t, NUM_SYMBOLS>;
// How often each symbol occurs in a set of token lists.
using Counts = std::array<std::int64_t, NUM_SYMBOLS>;

// The value of an objective for a table the rules refuse.
inline constexpr std::int64_t OBJECTIVE_NONE = std::numeric_limits<std::int64_t>::max();

// ---- The table and the tree --------------------------------------------------

// The depth of every symbol's leaf in the tree that build_code_tree makes of
// `weights` (the same merges, the same tie-breaks), ABSENT_SYMBOL_COST for
// symbols of weight 0: the code_length table that assign_codes leaves. False,
// with `depths` unspecified, in exactly the cases build_code_tree refuses (no
// symbol, or a merge that meets only entries of WEIGHT_BOUND or more).
// Weights must lie in 0..255.
bool code_depths(const Weights& weights, Depths& depths);

// Bytes that write_code_table writes for `weights`.
std::int32_t code_table_length(const Weights& weights);

// Bytes in front of the first stream's bits: the table rounded up to even,
// the space word and one directory entry per stream.
std::int64_t header_bytes(const Weights& weights, int stream_count);

// The weights count_symbol_weights derives from `counts`: count * scale / max
// + 1 for present symbols, with the scale lowered from 254 until they sum
// below WEIGHT_BOUND.
Weights default_weights(const Counts& counts);

// The symbol counts of token lists (only symbol values are counted).
Counts count_symbols(std::span<const std::vector<Token>> token_lists);

// True when a packed stream may store `weights` for tokens with `counts`:
// every weight in 0..255, a nonzero weight for every symbol that occurs,
// and a sum below WEIGHT_BOUND (so the decoder's construction never fails).
bool weights_allowed(const Counts& counts, const Weights& weights);

// ---- The fixed-count objective and the weight search ----------------------

// J(W): bits of the symbol codes of tokens with `counts` under `weights`,
// plus 8 bits per header byte (header_bytes). OBJECTIVE_NONE when the table
// is not allowed. The bits behind the codes (run values, positions) do not
// depend on the table and are left out.
std::int64_t fixed_count_objective(const Counts& counts, const Weights& weights, int stream_count);

// The weight search evaluates J at most this often per dense_pack call. A
// count, not a time, keeps the output the same on every machine; it bounds
// the time of large inputs, whose tables are a small share of their size.
inline constexpr std::int64_t DENSE_EVALUATIONS = 20000;

// What is left of the search's evaluations; an exhausted budget makes every
// further evaluation fail, so nothing more is changed.
struct SearchBudget {
  std::int64_t evaluations = DENSE_EVALUATIONS;
};

// A weight table of least J found for `counts` (which must hold a symbol),
// starting from the candidates (the default scaling, count scalings to
// several top weights, `kept`) and descending from the best of them. `kept`
// may be any table; one not allowed for `counts` is never chosen. The result
// is always allowed and never has a larger J than the default scaling.
Weights search_weights(const Counts& counts, const Weights& kept, int stream_count, SearchBudget& budget);

// Improves `weights` (allowed for `counts`) by rounds of table runs and
// single-weight steps while J drops, at most three times; never raises J.
Weights refine_weights(const Counts& counts, const Weights& weights, int stream_count, SearchBudget& budget);

// ---- Parsing under a code ---------------------------------------------------

// Price of a symbol that cannot be used; large enough that a parse takes it
// only when nothing else covers a byte.
inline constexpr std::int32_t UNUSABLE_COST = 1 << 28;

// What a parse pays: per symbol (UNUSABLE_COST for a symbol it must not
// use), and for a run token as a whole (its symbol and its length field).
struct Prices {
  std::array<std::int32_t, NUM_SYMBOLS> symbol;
  std::int32_t run;
};

// The prices of the code of `weights` with depths `depths`: its depth for
// every symbol of nonzero weight, UNUSABLE_COST for the others; a run costs
// the depth of SYM_RUN plus its RUN_LENGTH_BITS field.
Prices prices_of(const Weights& weights, const Depths& depths);

// The prices of a pass of the pass loop: every symbol at `costs` (a
// code_length table, absent symbols at ABSENT_SYMBOL_COST and usable), a run
// at the cost of SYM_RUN plus RUN_LENGTH_BITS.
Prices prices_of(const Depths& costs);

// Working memory of parse_stream_under, kept between calls.
struct ParseScratch {
  std::vector<std::int32_t> cost;   // bits from each position to the end
  std::vector<std::uint8_t> choice; // CHOICE_* at each position
  std::vector<std::uint8_t> length; // the chosen run or match length there
};

// The cheapest coding of one stream under `prices`, with every run length
// 2..run_length and every match length 3..match_length of the searched
// `cells` on offer (the cells are only read). The same preferences on equal
// cost as the engine's parse: match before run before literal, the longer
// length before the shorter. Fills `tokens` and returns the stream's bits,
// or -1 when it cannot be coded without an unusable symbol.
std::int64_t parse_stream_under(std::span<const ParseCell> cells, const Prices& prices, ParseScratch& scratch,
                                std::vector<Token>& tokens);

// Bits of one token list under `depths` (codes, run values and positions).
std::int64_t token_bits(std::span<const Token> tokens, const Depths& depths);

// Size in bytes of the packed stream that codes `token_lists` with the code
// of `weights`: header_bytes plus every stream's bits rounded up to bytes.
// OBJECTIVE_NONE when the table is not allowed for the tokens.
std::int64_t packed_size_of(const Weights& weights, std::span<const std::vector<Token>> token_lists);

// E(W): the size of the packed stream when every stream (given by its
// searched cells) is parsed at least cost under the code of `weights`, with
// the symbols of weight 0 unusable. Fills `token_lists` with that parse.
// OBJECTIVE_NONE when the table cannot be rebuilt or cannot code a stream.
std::int64_t exact_objective(std::span<const std::vector<ParseCell>> cells, const Weights& weights,
                             std::vector<std::vector<Token>>& token_lists);

// ---- The whole search ---------------------------------------------------------

struct DenseResult {
  Weights weights{};                          // the table to store
  std::int64_t size = OBJECTIVE_NONE;         // E(weights): the packed stream's size
  std::vector<std::vector<Token>> token_lists;  // the parse that size is made of
  std::vector<std::int64_t> stream_bytes;     // bytes of each stream's bits in that parse
};

// The denser packing of streams given by their searched cells (as
// search_stream leaves them, lengths not yet narrowed): a pass loop whose
// parses offer every length, a weight search on the counts of its smallest
// pass, then rounds of parsing under the table found, recounting and
// refining while the exact size drops. Returns the table of least E found,
// its size and its parse. The caller compares the size with the default
// packed stream and keeps the smaller.
DenseResult dense_pack(std::span<const std::vector<ParseCell>> cells);

}  // namespace prgpack::engine::dense
