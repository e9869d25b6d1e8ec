// Code construction: symbol weights from the token lists, the code tree with
// its exact tie-breaks (every reader rebuilds the same tree from the stored
// weights), and the codes and code lengths that price the next pass.
#include <algorithm>

#include "engine/state.h"

namespace prgpack::engine {

std::array<std::int32_t, NUM_SYMBOLS> symbol_weights{};
std::array<TreeNode, MAX_TREE_NODES> tree_nodes{};
std::int32_t tree_node_count = 0;
std::int32_t tree_root = -1;
std::int32_t tree_space = 0;
std::array<SymbolCode, NUM_SYMBOLS> symbol_codes{};

namespace {

// The construction's work list, kept as two parallel arrays so that the
// least-weight scan runs over the weights alone.
struct WorkList {
  std::array<std::int32_t, NUM_SYMBOLS> node;
  std::array<std::int32_t, NUM_SYMBOLS> weight;
};

std::int32_t new_node(std::int32_t left, std::int32_t right, std::int32_t symbol) {
  const std::int32_t index = tree_node_count++;
  tree_nodes[index] = TreeNode{static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                               static_cast<std::int16_t>(symbol)};
  return index;
}

// The first live entry of least weight below WEIGHT_BOUND, or -1. The least
// weight is found first (a loop the compiler vectorizes), then its first slot.
int find_lightest(const std::array<std::int32_t, NUM_SYMBOLS>& weights, int start, int live) {
  std::int32_t least = WEIGHT_BOUND;
  for (int i = start; i < start + live; ++i) least = std::min(least, weights[i]);
  if (least == WEIGHT_BOUND) return -1;
  int slot = start;
  while (weights[slot] != least) ++slot;
  return slot;
}

// Scales counts to weights of 1..255 (0 for absent symbols): count * scale / max + 1.
std::int32_t scale_weights(const std::array<std::int64_t, NUM_SYMBOLS>& counts, std::int64_t max,
                           std::int64_t scale) {
  std::int32_t sum = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    symbol_weights[s] = counts[s] > 0 ? static_cast<std::int32_t>(counts[s] * scale / max + 1) : 0;
    sum += symbol_weights[s];
  }
  return sum;
}

void assign_codes_from(std::int32_t node, std::uint32_t bits, std::int32_t depth) {
  const TreeNode& tree_node = tree_nodes[node];
  if (tree_node.symbol != NO_SYMBOL) {
    code_length[tree_node.symbol] = depth;
    symbol_codes[tree_node.symbol] = SymbolCode{bits, depth};
    return;
  }
  assign_codes_from(tree_node.left, bits << 1, depth + 1);
  assign_codes_from(tree_node.right, (bits << 1) | 1u, depth + 1);
}

}  // namespace

void count_symbol_weights() {
  std::array<std::int64_t, NUM_SYMBOLS> counts{};
  for (int k = 0; k < stream_count; ++k) {
    const std::vector<Token>& tokens = token_lists[k];
    for (std::size_t i = 0; i < tokens.size();) {
      const int symbol = tokens[i];
      ++counts[symbol];
      i += symbol < SYM_RUN ? 1 : symbol == SYM_RUN ? 2 : 3;
    }
  }
  std::int64_t max = -1;
  for (const std::int64_t count : counts) max = std::max(max, count);
  // The tree construction only merges entries lighter than WEIGHT_BOUND, and so
  // does every reader: a table whose weights sum to the bound or more is scaled
  // down until it does not. At scale 0 every present symbol weighs 1.
  for (std::int64_t scale = WEIGHT_SCALE; scale >= 0; --scale) {
    if (scale_weights(counts, max, scale) < WEIGHT_BOUND) break;
  }
}

bool build_code_tree() {
  WorkList list;
  tree_node_count = 0;
  tree_root = -1;
  tree_space = 0;
  int live = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (symbol_weights[s] != 0) {
      list.node[live] = new_node(-1, -1, s);
      list.weight[live] = symbol_weights[s];
      ++live;
    }
  }
  if (live == 0) return false;
  int start = 0;
  while (live > 1) {
    const int a = find_lightest(list.weight, start, live);
    if (a < 0) return false;
    const std::int32_t lightest_node = list.node[a];
    const std::int32_t lightest_weight = list.weight[a];
    list.node[a] = list.node[start];
    list.weight[a] = list.weight[start];
    ++start;
    --live;
    const int b = find_lightest(list.weight, start, live);
    if (b < 0) return false;
    list.node[b] = new_node(lightest_node, list.node[b], NO_SYMBOL);
    list.weight[b] += lightest_weight;
    tree_space += 4;
  }
  tree_root = list.node[start];
  return true;
}

void assign_codes() {
  code_length.fill(ABSENT_SYMBOL_COST);
  symbol_codes.fill(SymbolCode{0, 0});
  // Weights below WEIGHT_BOUND in sum keep every code at most 22 bits long:
  // a leaf at depth d needs a total weight of at least the Fibonacci number F(d + 2).
  assign_codes_from(tree_root, 0, 0);
}

void free_code_tree() {
  tree_node_count = 0;
  tree_root = -1;
}

}  // namespace prgpack::engine
