// Engine-internal constants, records and module state, shared by the engine's
// source files and by the engine's tests. Not part of the public interface.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/engine.h"

namespace prgpack::engine {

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
inline constexpr std::int32_t INITIAL_POSITION_LIMIT = 16;

// ---- Code construction -----------------------------------------------------
inline constexpr int WEIGHT_SCALE = 254;
inline constexpr std::int32_t WEIGHT_BOUND = 32767;
inline constexpr int NO_SYMBOL = -1;

// ---- Packed stream ---------------------------------------------------------
inline constexpr int TABLE_ESCAPE = 0xE0;
inline constexpr int TABLE_PLAIN_MAX = 223;
inline constexpr int TABLE_MAX_REPEAT = 32;
inline constexpr std::int32_t WORK_SLACK = 1536;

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

// Code tree node; children are indexes into tree_nodes.
struct TreeNode {
  std::int16_t left;
  std::int16_t right;
  std::int16_t symbol;  // NO_SYMBOL for an internal node
};

struct SymbolCode {
  std::uint32_t bits;    // the path from the root, first branch in the highest of `length` bits
  std::int32_t length;   // 0 for a single-leaf tree and for absent symbols
};

// ---- Module state of the current call ---------------------------------------
// Stream table of the current compression.
extern std::span<const std::span<const std::uint8_t>> stream_data;
extern std::int32_t stream_count;
extern std::int64_t total_bytes;

// Cost table read by the search and the parse, rewritten by every pass.
extern std::array<std::int32_t, NUM_SYMBOLS> code_length;
// Price of a run token besides what follows it; fixed when the search runs.
extern std::int32_t run_cost;

extern std::array<std::vector<ParseCell>, MAX_STREAMS> cell_arrays;
extern std::array<std::vector<Token>, MAX_STREAMS> token_lists;
// Set by parse_streams when it cut any run or match length of any cell.
extern bool lengths_narrowed;

extern std::array<std::int32_t, NUM_SYMBOLS> symbol_weights;
inline constexpr int MAX_TREE_NODES = 2 * NUM_SYMBOLS - 1;
extern std::array<TreeNode, MAX_TREE_NODES> tree_nodes;
extern std::int32_t tree_node_count;
extern std::int32_t tree_root;  // -1 when there is no tree
extern std::int32_t tree_space;
extern std::array<SymbolCode, NUM_SYMBOLS> symbol_codes;

// Writer output of the current pass.
extern std::vector<std::uint8_t> work_buffer;
extern std::int32_t packed_size;

// ---- Engine steps -----------------------------------------------------------
// Position-field width for a match whose output starts `position` bytes into
// its stream: the least w >= 4 with 2^w + 3 > position.
int position_width_at(std::int64_t position);

void search_streams();                       // fills cell_arrays
void search_stream(std::span<const std::uint8_t> data, std::vector<ParseCell>& cells,
                   std::int64_t& positions_done);
void parse_streams();                        // fills token_lists
void parse_stream(std::vector<ParseCell>& cells, std::vector<Token>& tokens);
void count_symbol_weights();
bool build_code_tree();                      // false: the weights cannot be rebuilt
void assign_codes();
void free_code_tree();
// Writes the run-length coded symbol_weights to out (room for
// MAX_CODE_TABLE bytes) and returns their length.
inline constexpr std::size_t MAX_CODE_TABLE = 2 * NUM_SYMBOLS;
std::size_t write_code_table(std::uint8_t* out);
void write_packed();                         // sets packed_size or pack_error

}  // namespace prgpack::engine
