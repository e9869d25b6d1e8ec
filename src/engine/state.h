// Engine-internal constants, the records that hold a compression's working
// state, and the steps of the compression, shared by the engine's source
// files and by the engine's tests. Not part of the public interface.
//
// Every step takes what it reads and what it fills as arguments: the pass
// driver (passes.cpp) shows the whole flow, prices -> parse -> tokens ->
// weights -> tree -> (packed bytes, next prices).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/engine.h"

namespace prgpack::engine {

// The Error of an engine failure: its code, and the code's text as the message.
inline Error engine_error(ErrorCode code) { return Error{code, pack_error_text(code)}; }

// ---- Symbol alphabet -------------------------------------------------------
inline constexpr int NUM_SYMBOLS = 321;
inline constexpr int SYM_RUN = 256;         // a run of the previous byte
inline constexpr int SYM_MATCH_BASE = 254;  // match symbol = length + 254
inline constexpr int MIN_RUN = 2;
inline constexpr int MAX_RUN = 33;
inline constexpr int MIN_MATCH = 3;
inline constexpr int MAX_MATCH = 66;
inline constexpr int RUN_LENGTH_BITS = 5;

// ---- Costs -----------------------------------------------------------------
inline constexpr std::int32_t INITIAL_LITERAL_COST = 7;
inline constexpr std::int32_t INITIAL_CODE_COST = 10;
inline constexpr std::int32_t ABSENT_SYMBOL_COST = 20;
inline constexpr std::int32_t COST_NONE = 2147483647;

// ---- Search ----------------------------------------------------------------
inline constexpr int PROGRESS_STEP = 128;
inline constexpr int INITIAL_POSITION_WIDTH = 4;

// ---- Code construction -----------------------------------------------------
inline constexpr int WEIGHT_SCALE = 254;
inline constexpr std::int32_t WEIGHT_BOUND = 32767;
inline constexpr std::int32_t MAX_WEIGHT = 255;  // a code table stores each weight in a byte
inline constexpr int NO_SYMBOL = -1;

// ---- Packed stream ---------------------------------------------------------
inline constexpr int TABLE_ESCAPE = 0xE0;
inline constexpr int TABLE_PLAIN_MAX = 223;
inline constexpr int TABLE_MAX_REPEAT = 32;
inline constexpr std::size_t MAX_CODE_TABLE = 2 * NUM_SYMBOLS;
inline constexpr std::size_t DIR_ENTRY_SIZE = 4;
// A stream's bits may begin at most this far behind the directory's start.
inline constexpr std::size_t MAX_BITS_OFFSET = 65535;

// The code table's repeat pairs: a byte of TABLE_ESCAPE or more stands for
// `count` equal weights (1..32) and is followed by the weight itself; every
// other byte is one weight.
constexpr bool is_repeat_byte(int byte) { return byte > TABLE_PLAIN_MAX; }
constexpr int repeat_count(int byte) { return (byte & (TABLE_MAX_REPEAT - 1)) + 1; }
constexpr int repeat_byte(int count) { return TABLE_ESCAPE | (count - 1); }
// n equal weights from one symbol on take a repeat pair when there are more
// than two of them or when the weight itself looks like a repeat byte.
constexpr bool takes_repeat_pair(int count, int weight) { return count > 2 || is_repeat_byte(weight); }

// Width of a back-reference's position field when its output starts
// `position` bytes into its stream: the least w >= 4 with 2^w + 3 > position,
// so that every source it may name (at most position - 3) fits. The search
// stores it in the cells and tokens; the reader computes it again.
constexpr int position_width_at(std::int64_t position) {
  const auto past = static_cast<std::uint64_t>(position > 3 ? position - 3 : 0);
  return std::max(INITIAL_POSITION_WIDTH, static_cast<int>(std::bit_width(past)));
}

// Token kinds chosen by the parse.
inline constexpr std::uint8_t CHOICE_RUN = 0;
inline constexpr std::uint8_t CHOICE_MATCH = 1;
inline constexpr std::uint8_t CHOICE_LITERAL = 2;

// One cell per stream position plus an end cell. The search fills byte,
// run_length, match_length, match_source and position_width; the parse fills
// choice and cost and narrows the two lengths. Kept to 12 bytes: every pass
// walks all cells.
struct ParseCell {
  std::int32_t cost;
  std::uint16_t match_source;   // 0 when there is no match
  std::int8_t run_length;       // 2..33 or -1
  std::int8_t match_length;     // 3..66 or -1
  std::uint8_t choice;
  std::uint8_t position_width;  // bits of a match's position field here
  std::uint8_t byte;
};
static_assert(sizeof(ParseCell) == 12);

// A token list value: a symbol, then a run's length - 2, or a match's width
// and source position.
using Token = std::int16_t;

// The values of a token list that one token takes, by its symbol: a literal
// one, a run two, a match three.
constexpr std::size_t token_size(int symbol) { return symbol < SYM_RUN ? 1 : symbol == SYM_RUN ? 2 : 3; }

// Bits per symbol: the prices of a parse, and what a code's lengths give.
using CostTable = std::array<std::int32_t, NUM_SYMBOLS>;

// What the parse of one pass charges.
struct Prices {
  CostTable symbol;
  // A run token besides what follows it. Fixed when the search runs, from
  // the initial table (the cost of SYM_RUN + RUN_LENGTH_BITS), and the same
  // in every pass.
  std::int32_t run;
};

// The first pass's prices: 7 bits a literal, 10 bits every other symbol.
constexpr Prices initial_prices() {
  Prices prices{};
  for (int s = 0; s < NUM_SYMBOLS; ++s) prices.symbol[s] = s < SYM_RUN ? INITIAL_LITERAL_COST : INITIAL_CODE_COST;
  prices.run = prices.symbol[SYM_RUN] + RUN_LENGTH_BITS;
  return prices;
}

// One weight per symbol, 0 for an absent symbol, else 1..255.
using WeightTable = std::array<std::int32_t, NUM_SYMBOLS>;

// Code tree node; children are indexes into CodeTree::nodes.
struct TreeNode {
  std::int16_t left;
  std::int16_t right;
  std::int16_t symbol;  // NO_SYMBOL for an internal node
};

inline constexpr int MAX_TREE_NODES = 2 * NUM_SYMBOLS - 1;

// A code tree in a fixed pool of nodes: building it allocates nothing.
struct CodeTree {
  std::array<TreeNode, MAX_TREE_NODES> nodes;
  std::int32_t node_count = 0;
  std::int32_t root = -1;  // -1 when there is no tree
};

struct SymbolCode {
  std::uint32_t bits;    // the path from the root, first branch in the highest of `length` bits
  std::int32_t length;   // 0 for a single-leaf tree and for absent symbols
};
using CodeBook = std::array<SymbolCode, NUM_SYMBOLS>;

// ---- Search ----------------------------------------------------------------

inline constexpr int SEARCH_LEVELS = 6;

// Hash chains of the stream being searched: working memory of one search
// at a time (under 1 MB for a stream of 65535 bytes), kept for the next
// stream. Level j links every position to the previous one whose first few
// bytes (3, 4, 8, 16, 32 or 64 of them) fall into the same bucket.
struct SearchChains {
  int hash_bits = 0;
  // In one block of `words` words, left uninitialized (a search clears the
  // heads it uses and writes every link before it reads it): SEARCH_LEVELS
  // tables of 2^hash_bits heads, then SEARCH_LEVELS rows of one link per
  // position of the stream.
  std::unique_ptr<std::uint16_t[]> memory;
  std::size_t words = 0;
};

// Makes `chains` hold the memory of a search of a stream of up to `longest`
// bytes, so that such a search allocates nothing. Throws std::bad_alloc.
void reserve_chains(SearchChains& chains, std::size_t longest);

// Told the position (counted from the stream's first byte) of every
// PROGRESS_STEP-th position as the search reaches it; there the search also
// looks at `cancel` (when given) and stops once it is set.
struct SearchProgress {
  void (*reached)(void* context, std::size_t position) = nullptr;
  void* context = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

// Fills the search fields of cells[0..n-1] of a stream of n bytes (cells
// holds n + 1 cells). Returns false when a cancel stopped it, the cells
// unfinished. Throws std::bad_alloc when the chains cannot grow.
bool search_stream(std::span<const std::uint8_t> data, std::span<ParseCell> cells, SearchChains& chains,
                   SearchProgress progress = {});

// ---- Parse -----------------------------------------------------------------

// One parse (parse.cpp) under two policies. On equal costs both prefer a
// match to a run to a literal, and the longer length to the shorter.

// The passes': prices every cell from the end under `prices`, narrows the
// cells' lengths to the cheapest ones, and writes the cheapest coding of the
// stream into `tokens`. Returns true when it cut any run or match length.
// Throws std::bad_alloc when `tokens` cannot grow.
bool parse_stream(std::span<ParseCell> cells, const Prices& prices, std::vector<Token>& tokens);

// What a pass needs of one stream's token list besides the tokens: how
// often each symbol occurs (a stream has at most 65535 tokens) and the bits
// of its match positions. With the code lengths they give the stream's bits
// (tally_bits) without another walk over the tokens.
struct TokenTally {
  std::array<std::int32_t, NUM_SYMBOLS> counts;
  std::int64_t position_bits;
};

// What the passes' parse into a buffer left there.
struct ParsedStream {
  std::size_t tokens;  // token list values written
  bool narrowed;       // whether any run or match length was cut
};

// parse_stream into `tokens`, which holds at least as many values as the
// stream has bytes, tallying the tokens as they are written. Allocates
// nothing.
ParsedStream parse_stream_into(std::span<ParseCell> cells, const Prices& prices, std::span<Token> tokens,
                               TokenTally& tally);

// Price of a symbol that cannot be used; large enough that a parse takes it
// only when nothing else covers a byte.
inline constexpr std::int32_t UNUSABLE_COST = 1 << 28;

// Working memory of parse_stream_under, kept between calls.
struct ParseScratch {
  std::vector<std::int32_t> cost;    // bits from each position to the end
  std::vector<std::uint8_t> choice;  // CHOICE_* at each position
  std::vector<std::uint8_t> length;  // the chosen run or match length there
};

// The denser packing's: the cheapest coding of one stream under `prices`,
// with every run length 2..run_length and every match length
// 3..match_length of the searched `cells` on offer (the cells are only
// read, so they may be shared by threads); a symbol priced UNUSABLE_COST or
// more is taken only where nothing else covers a byte, a run so priced not
// at all. Fills `tokens` and returns the stream's bits, or -1 when it cannot
// be coded without an unusable symbol. Throws std::bad_alloc.
std::int64_t parse_stream_under(std::span<const ParseCell> cells, const Prices& prices, ParseScratch& scratch,
                                std::vector<Token>& tokens);

// ---- Code construction -----------------------------------------------------

// How often each symbol occurs.
using SymbolCounts = std::array<std::int64_t, NUM_SYMBOLS>;

// Adds the symbols of one token list to `counts`.
void add_symbol_counts(const std::vector<Token>& tokens, SymbolCounts& counts);

// The symbols of all token lists, counted.
SymbolCounts count_symbols(std::span<const std::vector<Token>> token_lists);

// The counts scaled to weights of 1..255 (0 for absent symbols), summing below
// WEIGHT_BOUND.
WeightTable scale_symbol_weights(const SymbolCounts& counts);

// Builds the tree every reader rebuilds from `weights`; false when they
// cannot be rebuilt (no present symbol, a weight outside 0..255, or merges
// that meet only weights of WEIGHT_BOUND or more).
bool build_code_tree(const WeightTable& weights, CodeTree& tree);

// The depth of every symbol's leaf in the tree that build_code_tree makes of
// `weights` (one construction serves both: the same merges, the same
// tie-breaks), ABSENT_SYMBOL_COST for symbols of weight 0: the code lengths
// that assign_codes gives. False, with `depths` unspecified, exactly when
// build_code_tree refuses. The weight search evaluates it many thousand
// times: it makes no tree and walks none.
bool code_depths(const WeightTable& weights, CostTable& depths);

// The codes of the tree's leaves, and their lengths as the next pass's
// symbol prices (ABSENT_SYMBOL_COST for symbols without a leaf).
void assign_codes(const CodeTree& tree, CodeBook& codes, CostTable& code_length);

// The packed stream's space word: 4 per internal node of the tree, 6 per stream.
std::int32_t space_word(const CodeTree& tree, std::size_t stream_count);

// ---- Packed stream ---------------------------------------------------------

// Writes the run-length coded weights to `out` and returns their length.
std::size_t write_code_table(const WeightTable& weights, std::span<std::uint8_t, MAX_CODE_TABLE> out);

// The codes with their bits in the order they are stored (first bit lowest),
// the code of SYM_RUN joined with each of the 32 run values behind it, and
// the codes' lengths alone (what a stream's bits are counted by).
struct StoredCodes {
  std::array<SymbolCode, NUM_SYMBOLS> symbols;
  std::array<SymbolCode, 1 << RUN_LENGTH_BITS> runs;
  CostTable lengths;
};
StoredCodes stored_codes(const CodeBook& codes);

// The bit stream of one token list, its last byte filled up with zero bits,
// into `out`, which holds exactly the bit stream's bytes
// (bytes_of_bits of its token_bits) and may be a part of the packed stream:
// nothing outside it is written.
void encode_stream_into(const StoredCodes& codes, std::span<const Token> tokens, std::span<std::uint8_t> out);

// Bits of one token list whose symbols' codes are `code_lengths` long: the
// codes, the run values and the positions. The writer sizes a bit stream by
// it, the denser packing counts sizes by it.
std::int64_t token_bits(std::span<const Token> tokens, const CostTable& code_lengths);

// token_bits of the token list tallied as `tally`.
std::int64_t tally_bits(const TokenTally& tally, const CostTable& code_lengths);

// The bytes a bit stream of `bits` bits takes: its last byte filled up.
constexpr std::int64_t bytes_of_bits(std::int64_t bits) { return (bits + 7) / 8; }

// Where the parts of a packed stream in front of the streams' bits begin,
// behind a coded table of `table_length` bytes: the space word at the next
// even offset (a pad byte before it when the length is odd), the directory
// behind the space word, the first stream's bits behind the directory's
// `stream_count` entries. The writer, the reader and the denser packing's
// size count all take the places from here.
struct HeaderLayout {
  std::size_t space_at;
  std::size_t dir_start;
  std::size_t bits_start;
};
constexpr HeaderLayout header_layout(std::size_t table_length, std::size_t stream_count) {
  const std::size_t space_at = (table_length + 1) & ~std::size_t{1};
  return HeaderLayout{space_at, space_at + 2, space_at + 2 + DIR_ENTRY_SIZE * stream_count};
}

struct StreamDirEntry {
  std::uint16_t bits_offset;    // from the directory's start
  std::uint16_t unpacked_size;
};

// Where everything of one pass's packed stream goes.
struct PackedLayout {
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  std::size_t table_length = 0;
  std::size_t space_at = 0;   // the space word; a pad byte before it when the table's length is odd
  std::int32_t space_word = 0;
  std::size_t dir_start = 0;
  std::size_t stream_count = 0;
  std::array<StreamDirEntry, MAX_STREAMS> directory;
  std::size_t size = 0;       // of the whole packed stream
};

// Lays out the packed stream of one pass around the streams' bit streams,
// from their sizes in bytes alone, before any is written: the coded table,
// the space word, each stream's place and the whole size. Fails with the
// writer's refusal: PACK_OUTPUT_TOO_BIG for a stream that would begin more
// than MAX_BITS_OFFSET bytes behind the directory, PACK_INPUT_TOO_BIG for a
// stream longer than MAX_STREAM_SIZE (tested in this order, stream by
// stream).
Status lay_out_packed(const WeightTable& weights, const CodeTree& tree, std::span<const std::size_t> bit_stream_bytes,
                      std::span<const std::span<const std::uint8_t>> streams, PackedLayout& layout);

// Bytes in front of the first stream's bits when the packed stream stores
// `weights` for `stream_count` streams: header_layout's bits_start.
std::int64_t header_bytes(const WeightTable& weights, std::size_t stream_count);

// Writes everything of the packed stream laid out by lay_out_packed into
// `out` (layout.size bytes) but the bit streams: the code
// table, the pad byte, the space word and the directory. Each stream's bits
// then go to stream_bits(layout, k, out).
void write_packed_header(const PackedLayout& layout, std::span<std::uint8_t> out);

// Where stream k's bits go in the packed stream `out` laid out by `layout`.
std::span<std::uint8_t> stream_bits(const PackedLayout& layout, std::size_t k, std::span<std::uint8_t> out);

// ---- Decoding --------------------------------------------------------------

// The node reached from the root by each combination of the next PEEK_BITS
// bits (the first bit in bit 0 of the index), and how many of them the walk
// took: one lookup replaces up to PEEK_BITS steps of the tree walk.
inline constexpr int PEEK_BITS = 10;
struct PeekEntry {
  std::int16_t node;
  std::int16_t bits;
};

// The decoding structures of the last code table a DecodeContext read.
// Unpacking all streams of a packed stream means one call per stream, each
// reading the same table: the tree is rebuilt only when the weights differ
// from the last ones.
struct DecodeTables {
  bool valid = false;
  WeightTable weights{};
  CodeTree tree{};
  std::array<PeekEntry, std::size_t{1} << PEEK_BITS> peek{};
};

}  // namespace prgpack::engine
