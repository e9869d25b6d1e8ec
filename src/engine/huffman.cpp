// Code construction: symbol weights from the token lists, the code tree with
// its exact tie-breaks (every reader rebuilds the same tree from the stored
// weights), and the codes and code lengths that price the next pass.
#include <algorithm>
#include <bit>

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

bool code_depths(const WeightTable& weights, CostTable& depths) {
  // The work list of build_code_tree: slots 0..live-1 filled with the present
  // symbols in ascending order, the live slots always start..start+live-1.
  // Each merge takes the first live slot of least weight (A), moves the
  // start slot's entry into A's slot, takes the next first live slot of
  // least weight (B) and puts the merged node into B's slot.
  //
  // Instead of scanning, the lightest entry is found from two sources, as in
  // the two-queue form of Huffman's construction: leaves, whose weights never
  // change, sit in one slot bitset per weight; merged nodes are made in
  // order of nondecreasing weight, so those of the least merged weight form
  // one group, kept in a slot bitset of its own. Each source keeps the key
  // weight << 9 | slot of its first entry; the smaller key is the entry the
  // scan finds. Every live slot is at least `start`, so bit searches begin
  // at its word.
  constexpr int WORDS = (NUM_SYMBOLS + 63) / 64;
  constexpr std::uint32_t NO_KEY = ~std::uint32_t{0};
  constexpr std::uint32_t BOUND_KEY = static_cast<std::uint32_t>(WEIGHT_BOUND) << 9;
  using Bits = std::array<std::uint64_t, WORDS>;
  std::array<std::int16_t, NUM_SYMBOLS> leaf_symbol;
  std::array<std::int16_t, NUM_SYMBOLS> slot_node;     // the node held by each live slot
  std::array<std::int16_t, MAX_TREE_NODES> node_slot;  // the slot of each merged node
  std::array<std::uint32_t, MAX_TREE_NODES> node_weight;
  std::array<std::int16_t, MAX_TREE_NODES> parent;
  std::array<Bits, MAX_WEIGHT + 1> leaf_bits;  // by weight: the slots of its live leaves
  std::array<std::int16_t, MAX_WEIGHT + 2> leaf_count{};
  leaf_count[MAX_WEIGHT + 1] = 1;  // stops the search for the next leaf weight
  int live = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    const std::int32_t w = weights[s];
    if (w == 0) continue;
    if (leaf_count[w]++ == 0) leaf_bits[w].fill(0);
    leaf_bits[w][live >> 6] |= std::uint64_t{1} << (live & 63);
    leaf_symbol[live] = static_cast<std::int16_t>(s);
    slot_node[live] = static_cast<std::int16_t>(live);
    node_weight[live] = static_cast<std::uint32_t>(w);
    ++live;
  }
  if (live == 0) return false;
  depths.fill(ABSENT_SYMBOL_COST);
  if (live == 1) {
    depths[leaf_symbol[0]] = 0;
    return true;
  }
  const int leaves = live;
  int start = 0;
  int next_node = leaves;
  int pending = leaves;  // the first merged node not yet in a group

  auto lowest = [&start](const Bits& bits) -> std::uint32_t {
    int word = start >> 6;
    while (bits[word] == 0) ++word;  // the caller knows a bit is set
    return static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits[word]));
  };
  auto clear_bit = [](Bits& bits, int slot) { bits[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63)); };
  auto set_bit = [](Bits& bits, int slot) { bits[slot >> 6] |= std::uint64_t{1} << (slot & 63); };

  std::uint32_t leaf_weight = 1;  // the least weight of a live leaf; only grows
  while (leaf_count[leaf_weight] == 0) ++leaf_weight;
  std::uint32_t leaf_key = 0;
  auto update_leaf_key = [&] {
    leaf_key = leaf_weight <= MAX_WEIGHT ? leaf_weight << 9 | lowest(leaf_bits[leaf_weight]) : NO_KEY;
  };
  update_leaf_key();
  Bits group_bits{};
  int group_count = 0;
  std::uint32_t group_weight = 0;
  std::uint32_t group_key = NO_KEY;
  auto update_group_key = [&] {
    if (group_count == 0 && pending < next_node) {
      group_weight = node_weight[pending];
      while (pending < next_node && node_weight[pending] == group_weight) {
        set_bit(group_bits, node_slot[pending]);
        ++group_count;
        ++pending;
      }
    }
    group_key = group_count > 0 ? group_weight << 9 | lowest(group_bits) : NO_KEY;
  };

  int a_node = 0;
  while (live > 1) {
    // Two takes of the lightest live entry, A then B, in one loop body so
    // that the take is written once.
    for (int take = 0; take < 2; ++take) {
      int slot = 0;
      if (leaf_key < group_key) {
        if (leaf_key >= BOUND_KEY) return false;
        slot = static_cast<int>(leaf_key & 511);
        clear_bit(leaf_bits[leaf_weight], slot);
        if (--leaf_count[leaf_weight] == 0) {
          do {
            ++leaf_weight;
          } while (leaf_count[leaf_weight] == 0);
        }
        update_leaf_key();
      } else {
        if (group_key >= BOUND_KEY) return false;  // NO_KEY included
        slot = static_cast<int>(group_key & 511);
        clear_bit(group_bits, slot);
        --group_count;
        update_group_key();
      }
      const int node = slot_node[slot];
      if (take == 0) {
        a_node = node;
        if (slot != start) {
          // The start slot's entry moves into A's slot.
          const int moved = slot_node[start];
          slot_node[slot] = static_cast<std::int16_t>(moved);
          if (moved < leaves) {
            const std::uint32_t w = node_weight[moved];
            clear_bit(leaf_bits[w], start);
            set_bit(leaf_bits[w], slot);
            if (w == leaf_weight) update_leaf_key();
          } else {
            node_slot[moved] = static_cast<std::int16_t>(slot);
            if ((group_bits[start >> 6] >> (start & 63)) & 1u) {  // a member of the group
              clear_bit(group_bits, start);
              set_bit(group_bits, slot);
              update_group_key();
            }
          }
        }
        ++start;
        --live;
        continue;
      }
      // B: the merged node takes B's slot.
      const int merged = next_node++;
      parent[a_node] = static_cast<std::int16_t>(merged);
      parent[node] = static_cast<std::int16_t>(merged);
      node_weight[merged] = node_weight[a_node] + node_weight[node];
      node_slot[merged] = static_cast<std::int16_t>(slot);
      slot_node[slot] = static_cast<std::int16_t>(merged);
      // Merged weights never fall: a node as light as the current group
      // joins it at once; a heavier one waits for a later group.
      if (group_count > 0 && node_weight[merged] == group_weight && pending == merged) {
        set_bit(group_bits, slot);
        ++group_count;
        ++pending;
        update_group_key();
      } else if (group_count == 0) {
        update_group_key();
      }
    }
  }
  // Every node's parent was made after it: depths follow from the root down.
  std::array<std::int32_t, MAX_TREE_NODES> node_depth;
  const int root = next_node - 1;
  node_depth[root] = 0;
  for (int node = root - 1; node >= 0; --node) node_depth[node] = node_depth[parent[node]] + 1;
  for (int i = 0; i < leaves; ++i) depths[leaf_symbol[i]] = node_depth[i];
  return true;
}

}  // namespace prgpack::engine
