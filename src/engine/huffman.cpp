// Code construction: symbol weights from the token lists, the code tree with
// its exact tie-breaks (every reader rebuilds the same tree from the stored
// weights) or the code lengths alone (the same construction), and the codes
// and code lengths that price the next pass.
#include <algorithm>
#include <bit>

#include "engine/state.h"

namespace prgpack::engine {

namespace {

// The construction every reader performs on the stored weights, written
// once for the tree (build_code_tree) and for the code lengths alone
// (code_depths). The symbols of nonzero weight, in ascending order, are
// leaves 0..n-1 and fill the work list's slots 0..n-1; merged nodes are
// numbered n, n + 1, ... as they are made. The live slots are always
// start..start + live - 1. Each merge takes the first live slot of least
// weight (A), moves the start slot's entry into A's slot, takes the next
// first live slot of least weight (B) and puts the merged node, A then B,
// into B's slot. Entries of WEIGHT_BOUND or more are never taken: a merge
// that meets only such entries fails the construction.
//
// The lightest entry is found from two sources, as in the two-queue form of
// Huffman's construction: leaves, whose weights never change, sit in one
// slot bitset per weight; merged nodes are made in order of nondecreasing
// weight, so those of the least merged weight form one group, kept in a
// slot bitset of its own. Each source keeps the key weight << 9 | slot of
// its first entry; the smaller key is the first live entry of least weight.
// Every live slot is at least `start`, so bit searches begin at its word.
class Construction {
 public:
  // Fills the leaves from `weights`; false when a weight lies outside 0..255.
  bool start(const WeightTable& weights) {
    leaf_count_[MAX_WEIGHT + 1] = 1;  // stops the search for the next leaf weight
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      const std::int32_t w = weights[s];
      if (w == 0) continue;
      if (w < 0 || w > MAX_WEIGHT) return false;
      if (leaf_count_[w]++ == 0) leaf_bits_[w].fill(0);
      set_bit(leaf_bits_[w], leaves_);
      leaf_symbol_[leaves_] = static_cast<std::int16_t>(s);
      slot_node_[leaves_] = static_cast<std::int16_t>(leaves_);
      node_weight_[leaves_] = static_cast<std::uint32_t>(w);
      ++leaves_;
    }
    live_ = leaves_;
    next_node_ = leaves_;
    pending_ = leaves_;
    while (leaf_count_[leaf_weight_] == 0) ++leaf_weight_;
    update_leaf_key();
    return true;
  }

  int leaves() const { return leaves_; }
  int leaf_symbol(int leaf) const { return leaf_symbol_[leaf]; }

  // Makes every merge, calling join(merged, a, b) for each; false when one
  // meets only entries of WEIGHT_BOUND or more.
  template <class Join>
  bool merge(Join join) {
    while (live_ > 1) {
      const int a_slot = take_lightest();
      if (a_slot < 0) return false;
      const int a_node = slot_node_[a_slot];
      if (a_slot != start_) move_start_entry_to(a_slot);
      ++start_;
      --live_;
      const int b_slot = take_lightest();
      if (b_slot < 0) return false;
      const int b_node = slot_node_[b_slot];
      const int merged = next_node_++;
      node_weight_[merged] = node_weight_[a_node] + node_weight_[b_node];
      node_slot_[merged] = static_cast<std::int16_t>(b_slot);
      slot_node_[b_slot] = static_cast<std::int16_t>(merged);
      join(merged, a_node, b_node);
      // Merged weights never fall: a node as light as the current group
      // joins it at once; a heavier one waits for a later group.
      if (group_count_ > 0 && node_weight_[merged] == group_weight_ && pending_ == merged) {
        set_bit(group_bits_, b_slot);
        ++group_count_;
        ++pending_;
        update_group_key();
      } else if (group_count_ == 0) {
        update_group_key();
      }
    }
    return true;
  }

 private:
  static constexpr int WORDS = (NUM_SYMBOLS + 63) / 64;
  static constexpr std::uint32_t NO_KEY = ~std::uint32_t{0};
  static constexpr std::uint32_t BOUND_KEY = static_cast<std::uint32_t>(WEIGHT_BOUND) << 9;
  using Bits = std::array<std::uint64_t, WORDS>;

  static void clear_bit(Bits& bits, int slot) { bits[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63)); }
  static void set_bit(Bits& bits, int slot) { bits[slot >> 6] |= std::uint64_t{1} << (slot & 63); }
  static bool has_bit(const Bits& bits, int slot) { return ((bits[slot >> 6] >> (slot & 63)) & 1u) != 0; }

  // The first slot set in `bits`, one of which is.
  std::uint32_t lowest(const Bits& bits) const {
    int word = start_ >> 6;
    while (bits[word] == 0) ++word;
    return static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits[word]));
  }

  void update_leaf_key() {
    const bool any = leaf_weight_ <= static_cast<std::uint32_t>(MAX_WEIGHT);
    leaf_key_ = any ? leaf_weight_ << 9 | lowest(leaf_bits_[leaf_weight_]) : NO_KEY;
  }

  void update_group_key() {
    if (group_count_ == 0 && pending_ < next_node_) {
      group_weight_ = node_weight_[pending_];
      while (pending_ < next_node_ && node_weight_[pending_] == group_weight_) {
        set_bit(group_bits_, node_slot_[pending_]);
        ++group_count_;
        ++pending_;
      }
    }
    group_key_ = group_count_ > 0 ? group_weight_ << 9 | lowest(group_bits_) : NO_KEY;
  }

  // Takes the first live entry of least weight out of its source; -1 when
  // it weighs WEIGHT_BOUND or more.
  int take_lightest() {
    if (leaf_key_ < group_key_) {
      if (leaf_key_ >= BOUND_KEY) return -1;
      const int slot = static_cast<int>(leaf_key_ & 511);
      clear_bit(leaf_bits_[leaf_weight_], slot);
      if (--leaf_count_[leaf_weight_] == 0) {
        do {
          ++leaf_weight_;
        } while (leaf_count_[leaf_weight_] == 0);
      }
      update_leaf_key();
      return slot;
    }
    if (group_key_ >= BOUND_KEY) return -1;  // NO_KEY included
    const int slot = static_cast<int>(group_key_ & 511);
    clear_bit(group_bits_, slot);
    --group_count_;
    update_group_key();
    return slot;
  }

  // The start slot's entry moves into `slot`, a later one that A left.
  void move_start_entry_to(int slot) {
    const int moved = slot_node_[start_];
    slot_node_[slot] = static_cast<std::int16_t>(moved);
    if (moved < leaves_) {
      const std::uint32_t w = node_weight_[moved];
      clear_bit(leaf_bits_[w], start_);
      set_bit(leaf_bits_[w], slot);
      if (w == leaf_weight_) update_leaf_key();
    } else {
      node_slot_[moved] = static_cast<std::int16_t>(slot);
      if (has_bit(group_bits_, start_)) {  // a member of the group
        clear_bit(group_bits_, start_);
        set_bit(group_bits_, slot);
        update_group_key();
      }
    }
  }

  std::array<std::int16_t, NUM_SYMBOLS> leaf_symbol_;
  std::array<std::int16_t, NUM_SYMBOLS> slot_node_;     // the node held by each live slot
  std::array<std::int16_t, MAX_TREE_NODES> node_slot_;  // the slot of each merged node
  std::array<std::uint32_t, MAX_TREE_NODES> node_weight_;
  std::array<Bits, MAX_WEIGHT + 1> leaf_bits_;  // by weight: the slots of its live leaves
  std::array<std::int16_t, MAX_WEIGHT + 2> leaf_count_{};  // by weight: its live leaves; see start()
  int leaves_ = 0;
  int live_ = 0;
  int start_ = 0;
  int next_node_ = 0;
  int pending_ = 0;  // the first merged node not yet in a group
  std::uint32_t leaf_weight_ = 1;  // the least weight of a live leaf; only grows
  std::uint32_t leaf_key_ = NO_KEY;
  Bits group_bits_{};
  int group_count_ = 0;
  std::uint32_t group_weight_ = 0;
  std::uint32_t group_key_ = NO_KEY;
};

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
  tree.node_count = 0;
  tree.root = -1;
  Construction construction;
  if (!construction.start(weights) || construction.leaves() == 0) return false;
  const bool built = construction.merge([&tree](int merged, int a, int b) {
    tree.nodes[merged] = TreeNode{static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), NO_SYMBOL};
  });
  if (!built) return false;
  const int leaves = construction.leaves();
  for (int leaf = 0; leaf < leaves; ++leaf) {
    tree.nodes[leaf] = TreeNode{-1, -1, static_cast<std::int16_t>(construction.leaf_symbol(leaf))};
  }
  tree.node_count = 2 * leaves - 1;
  tree.root = tree.node_count - 1;  // the last node made, or the only leaf
  return true;
}

bool code_depths(const WeightTable& weights, CostTable& depths) {
  Construction construction;
  if (!construction.start(weights) || construction.leaves() == 0) return false;
  std::array<std::int16_t, MAX_TREE_NODES> parent;
  const bool built = construction.merge([&parent](int merged, int a, int b) {
    parent[a] = static_cast<std::int16_t>(merged);
    parent[b] = static_cast<std::int16_t>(merged);
  });
  if (!built) return false;
  // Every node's parent was made after it: depths follow from the root down.
  const int leaves = construction.leaves();
  const int root = 2 * leaves - 2;
  std::array<std::int32_t, MAX_TREE_NODES> node_depth;
  node_depth[root] = 0;
  for (int node = root - 1; node >= 0; --node) node_depth[node] = node_depth[parent[node]] + 1;
  depths.fill(ABSENT_SYMBOL_COST);
  for (int leaf = 0; leaf < leaves; ++leaf) depths[construction.leaf_symbol(leaf)] = node_depth[leaf];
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
