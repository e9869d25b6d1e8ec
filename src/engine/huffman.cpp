// Code construction: symbol weights from the token lists, the code tree with
// its exact tie-breaks (every reader rebuilds the same tree from the stored
// weights), and the codes and code lengths that price the next pass.
#include <algorithm>

#include "engine/state.h"

namespace prgpack::engine {

namespace {

// The construction's work list: node and weight by slot, and a binary heap of
// the live slots ordered by weight, then slot. Its top is exactly what a scan
// of the live slots for the first entry of least weight finds, in log time.
struct WorkList {
  std::array<std::int32_t, NUM_SYMBOLS> node;
  std::array<std::int32_t, NUM_SYMBOLS> weight;
  std::array<std::int16_t, NUM_SYMBOLS> heap;      // slots
  std::array<std::int16_t, NUM_SYMBOLS> heap_pos;  // where each live slot sits in the heap
  int size = 0;

  bool before(int slot_a, int slot_b) const {
    return weight[slot_a] < weight[slot_b] || (weight[slot_a] == weight[slot_b] && slot_a < slot_b);
  }
  void place(int at, int slot) {
    heap[at] = static_cast<std::int16_t>(slot);
    heap_pos[slot] = static_cast<std::int16_t>(at);
  }
  // Moves the slot at heap index `at` down to its place (its key grew).
  void sift_down(int at) {
    const int slot = heap[at];
    for (;;) {
      int child = 2 * at + 1;
      if (child >= size) break;
      if (child + 1 < size && before(heap[child + 1], heap[child])) ++child;
      if (!before(heap[child], slot)) break;
      place(at, heap[child]);
      at = child;
    }
    place(at, slot);
  }
  void pop() {
    --size;
    if (size > 0) {
      place(0, heap[size]);
      sift_down(0);
    }
  }
};

std::int32_t new_node(CodeTree& tree, std::int32_t left, std::int32_t right, std::int32_t symbol) {
  const std::int32_t index = tree.node_count++;
  tree.nodes[index] = TreeNode{static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                               static_cast<std::int16_t>(symbol)};
  return index;
}

// The first live entry of least weight below WEIGHT_BOUND, or -1.
int find_lightest(const WorkList& list) {
  const int slot = list.heap[0];
  return list.weight[slot] < WEIGHT_BOUND ? slot : -1;
}

// Scales counts to weights of 1..255 (0 for absent symbols): count * scale / max + 1.
std::int32_t scale_weights(const SymbolCounts& counts, std::int64_t max,
                           std::int64_t scale, WeightTable& weights) {
  std::int32_t sum = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    weights[s] = counts[s] > 0 ? static_cast<std::int32_t>(counts[s] * scale / max + 1) : 0;
    sum += weights[s];
  }
  return sum;
}

void assign_codes_from(const CodeTree& tree, std::int32_t node, std::uint32_t bits, std::int32_t depth,
                       CodeBook& codes, CostTable& code_length) {
  const TreeNode& tree_node = tree.nodes[node];
  if (tree_node.symbol != NO_SYMBOL) {
    code_length[tree_node.symbol] = depth;
    codes[tree_node.symbol] = SymbolCode{bits, depth};
    return;
  }
  assign_codes_from(tree, tree_node.left, bits << 1, depth + 1, codes, code_length);
  assign_codes_from(tree, tree_node.right, (bits << 1) | 1u, depth + 1, codes, code_length);
}

}  // namespace

void add_symbol_counts(const std::vector<Token>& tokens, SymbolCounts& counts) {
  for (std::size_t i = 0; i < tokens.size();) {
    const int symbol = tokens[i];
    ++counts[symbol];
    i += token_size(symbol);
  }
}

SymbolCounts count_symbols(std::span<const std::vector<Token>> token_lists) {
  SymbolCounts counts{};
  for (const std::vector<Token>& tokens : token_lists) add_symbol_counts(tokens, counts);
  return counts;
}

WeightTable count_symbol_weights(std::span<const std::vector<Token>> token_lists) {
  return scale_symbol_weights(count_symbols(token_lists));
}

WeightTable scale_symbol_weights(const SymbolCounts& counts) {
  std::int64_t max = -1;
  for (const std::int64_t count : counts) max = std::max(max, count);
  // The tree construction only merges entries lighter than WEIGHT_BOUND, and so
  // does every reader: a table whose weights sum to the bound or more is scaled
  // down until it does not. At scale 0 every present symbol weighs 1.
  WeightTable weights{};
  for (std::int64_t scale = WEIGHT_SCALE; scale >= 0; --scale) {
    if (scale_weights(counts, max, scale, weights) < WEIGHT_BOUND) break;
  }
  return weights;
}

bool build_code_tree(const WeightTable& weights, CodeTree& tree) {
  WorkList list;
  tree.node_count = 0;
  tree.root = -1;
  int live = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (weights[s] != 0) {
      list.node[live] = new_node(tree, -1, -1, s);
      list.weight[live] = weights[s];
      ++live;
    }
  }
  if (live == 0) return false;
  list.size = live;
  for (int i = 0; i < live; ++i) list.place(i, i);
  for (int i = live / 2 - 1; i >= 0; --i) list.sift_down(i);
  int start = 0;
  while (live > 1) {
    const int a = find_lightest(list);
    if (a < 0) return false;
    const std::int32_t lightest_node = list.node[a];
    const std::int32_t lightest_weight = list.weight[a];
    list.pop();
    if (a != start) {
      // The entry of the start slot moves into A's slot, a later one: its
      // heap entry keeps its weight and takes the later slot.
      list.node[a] = list.node[start];
      list.weight[a] = list.weight[start];
      const int at = list.heap_pos[start];
      list.place(at, a);
      list.sift_down(at);
    }
    ++start;
    --live;
    const int b = find_lightest(list);
    if (b < 0) return false;
    list.node[b] = new_node(tree, lightest_node, list.node[b], NO_SYMBOL);
    list.weight[b] += lightest_weight;
    list.sift_down(list.heap_pos[b]);  // b is the top; its weight grew
  }
  tree.root = list.node[start];
  return true;
}

void assign_codes(const CodeTree& tree, CodeBook& codes, CostTable& code_length) {
  code_length.fill(ABSENT_SYMBOL_COST);
  codes.fill(SymbolCode{0, 0});
  // Weights below WEIGHT_BOUND in sum keep every code at most 22 bits long:
  // a leaf at depth d needs a total weight of at least the Fibonacci number F(d + 2).
  assign_codes_from(tree, tree.root, 0, 0, codes, code_length);
}

std::int32_t space_word(const CodeTree& tree, std::size_t stream_count) {
  // A tree of n leaves has n - 1 internal nodes: node_count = 2n - 1.
  const std::int32_t internal_nodes = (tree.node_count - 1) / 2;
  return 4 * internal_nodes + 6 * static_cast<std::int32_t>(stream_count);
}

}  // namespace prgpack::engine
