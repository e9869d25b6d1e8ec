#include <gtest/gtest.h>

#include <numeric>

#include "support.h"
#include "writer_support.h"

namespace prgpack::engine::testing {
namespace {

// The weights of one stream whose token list holds `count` tokens of each given symbol.
WeightTable weights_of_counts(const std::vector<std::pair<int, int>>& counts) {
  std::vector<Token> tokens;
  for (const auto& [symbol, count] : counts) {
    for (int i = 0; i < count; ++i) {
      tokens.push_back(static_cast<Token>(symbol));
      if (symbol == SYM_RUN) tokens.push_back(0);                    // run value
      if (symbol > SYM_RUN) tokens.insert(tokens.end(), {4, 0});     // width, position
    }
  }
  const std::vector<Token> lists[] = {tokens};
  return count_symbol_weights(lists);
}

WeightTable weight_table(const std::vector<std::pair<int, int>>& weights) {
  WeightTable table{};
  for (const auto& [symbol, weight] : weights) table[symbol] = weight;
  return table;
}

// A tree and its codes, as the writer builds them.
struct Code {
  CodeTree tree;
  CodeBook codes;
  CostTable code_length;
};

Code code_for(const WeightTable& weights, CostTable previous = {}) {
  Code code;
  code.code_length = previous;
  EXPECT_TRUE(build_code_tree(weights, code.tree));
  assign_codes(code.tree, code.codes, code.code_length);
  return code;
}

std::string code_of(const Code& code, int symbol) {
  std::string bits;
  const SymbolCode& c = code.codes[symbol];
  for (int i = c.length - 1; i >= 0; --i) bits += ((c.bits >> i) & 1u) ? '1' : '0';
  return bits;
}

TEST(Huffman, CountsScaleToWeights) {
  const WeightTable symbol_weights = weights_of_counts({{10, 1000}, {11, 999}, {12, 10}, {13, 3}, {14, 1}});
  EXPECT_EQ(symbol_weights[10], 255);
  EXPECT_EQ(symbol_weights[11], 254);
  EXPECT_EQ(symbol_weights[12], 3);
  EXPECT_EQ(symbol_weights[13], 1);
  EXPECT_EQ(symbol_weights[14], 1);
  EXPECT_EQ(symbol_weights[15], 0);
}

TEST(Huffman, OnlySymbolValuesAreCounted) {
  const std::vector<Token> token_lists[] = {{256, 5, 300, 9, 1000, 65}};  // a run, a match (width 9, position 1000), a literal
  const WeightTable symbol_weights = count_symbol_weights(token_lists);
  EXPECT_EQ(symbol_weights[256], 255);
  EXPECT_EQ(symbol_weights[300], 255);
  EXPECT_EQ(symbol_weights[65], 255);
  EXPECT_EQ(std::accumulate(symbol_weights.begin(), symbol_weights.end(), 0), 3 * 255);
}

TEST(Huffman, HeavyTablesAreScaledBelowTheBound) {
  // 321 symbols of equal count weigh 255 each (81855 in all): the first scale
  // whose weights sum below 32767 is 101, which gives 102 each.
  std::vector<std::pair<int, int>> counts;
  for (int s = 0; s < NUM_SYMBOLS; ++s) counts.emplace_back(s, 7);
  const WeightTable symbol_weights = weights_of_counts(counts);
  for (int s = 0; s < NUM_SYMBOLS; ++s) ASSERT_EQ(symbol_weights[s], 102) << s;
  CodeTree tree;
  EXPECT_TRUE(build_code_tree(symbol_weights, tree));

  // A table below the bound keeps the plain scale.
  const WeightTable light = weights_of_counts({{1, 50}, {2, 25}});
  EXPECT_EQ(light[1], 255);
  EXPECT_EQ(light[2], 128);
}

TEST(Huffman, WorkedExampleTree) {
  const Code code = code_for(weight_table({{65, 3}, {66, 1}, {67, 1}, {68, 2}}));
  EXPECT_EQ(code_of(code, 65), "0");
  EXPECT_EQ(code_of(code, 66), "100");
  EXPECT_EQ(code_of(code, 67), "101");
  EXPECT_EQ(code_of(code, 68), "11");  // the merged node of weight 2 holds the lower slot
  EXPECT_EQ(code.code_length[65], 1);
  EXPECT_EQ(code.code_length[66], 3);
  EXPECT_EQ(code.code_length[68], 2);
  EXPECT_EQ(code.code_length[69], ABSENT_SYMBOL_COST);
  EXPECT_EQ(space_word(code.tree, 0), 12);
  EXPECT_EQ(space_word(code.tree, 3), 12 + 3 * 6);
}

TEST(Huffman, SmallTrees) {
  const Code two = code_for(weight_table({{200, 9}, {7, 9}}));
  EXPECT_EQ(code_of(two, 7), "0");
  EXPECT_EQ(code_of(two, 200), "1");
  EXPECT_EQ(space_word(two.tree, 0), 4);

  CostTable previous;
  previous.fill(3);
  const Code one = code_for(weight_table({{42, 17}}), previous);
  EXPECT_EQ(one.code_length[42], 0);
  EXPECT_EQ(code_of(one, 42), "");
  EXPECT_EQ(one.code_length[41], ABSENT_SYMBOL_COST);
  EXPECT_EQ(space_word(one.tree, 0), 0);
}

TEST(Huffman, TablesThatCannotBeRebuilt) {
  CodeTree tree;
  EXPECT_FALSE(build_code_tree(weight_table({}), tree));  // no leaf
  WeightTable heavy;
  heavy.fill(255);
  EXPECT_FALSE(build_code_tree(heavy, tree));  // the last merges meet only entries of 32767 or more
}

}  // namespace
}  // namespace prgpack::engine::testing
