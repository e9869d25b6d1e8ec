#include <gtest/gtest.h>

#include <numeric>

#include "support.h"

namespace prgpack::engine::testing {
namespace {

// One stream whose token list holds `count` tokens of each given symbol.
void set_symbol_counts(const std::vector<std::pair<int, int>>& counts) {
  std::vector<Token>& tokens = token_lists[0];
  tokens.clear();
  for (const auto& [symbol, count] : counts) {
    for (int i = 0; i < count; ++i) {
      tokens.push_back(static_cast<Token>(symbol));
      if (symbol == SYM_RUN) tokens.push_back(0);                    // run value
      if (symbol > SYM_RUN) tokens.insert(tokens.end(), {4, 0});     // width, position
    }
  }
  stream_count = 1;
}

void set_weights(const std::vector<std::pair<int, int>>& weights) {
  symbol_weights.fill(0);
  for (const auto& [symbol, weight] : weights) symbol_weights[symbol] = weight;
}

std::string code_of(int symbol) {
  std::string bits;
  const SymbolCode& code = symbol_codes[symbol];
  for (int i = code.length - 1; i >= 0; --i) bits += ((code.bits >> i) & 1u) ? '1' : '0';
  return bits;
}

TEST(Huffman, CountsScaleToWeights) {
  set_symbol_counts({{10, 1000}, {11, 999}, {12, 10}, {13, 3}, {14, 1}});
  count_symbol_weights();
  EXPECT_EQ(symbol_weights[10], 255);
  EXPECT_EQ(symbol_weights[11], 254);
  EXPECT_EQ(symbol_weights[12], 3);
  EXPECT_EQ(symbol_weights[13], 1);
  EXPECT_EQ(symbol_weights[14], 1);
  EXPECT_EQ(symbol_weights[15], 0);
}

TEST(Huffman, OnlySymbolValuesAreCounted) {
  token_lists[0] = {256, 5, 300, 9, 1000, 65};  // a run, a match (width 9, position 1000), a literal
  stream_count = 1;
  count_symbol_weights();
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
  set_symbol_counts(counts);
  count_symbol_weights();
  for (int s = 0; s < NUM_SYMBOLS; ++s) ASSERT_EQ(symbol_weights[s], 102) << s;
  EXPECT_TRUE(build_code_tree());

  // A table below the bound keeps the plain scale.
  set_symbol_counts({{1, 50}, {2, 25}});
  count_symbol_weights();
  EXPECT_EQ(symbol_weights[1], 255);
  EXPECT_EQ(symbol_weights[2], 128);
}

TEST(Huffman, WorkedExampleTree) {
  set_weights({{65, 3}, {66, 1}, {67, 1}, {68, 2}});
  ASSERT_TRUE(build_code_tree());
  assign_codes();
  EXPECT_EQ(code_of(65), "0");
  EXPECT_EQ(code_of(66), "100");
  EXPECT_EQ(code_of(67), "101");
  EXPECT_EQ(code_of(68), "11");  // the merged node of weight 2 holds the lower slot
  EXPECT_EQ(code_length[65], 1);
  EXPECT_EQ(code_length[66], 3);
  EXPECT_EQ(code_length[68], 2);
  EXPECT_EQ(code_length[69], ABSENT_SYMBOL_COST);
  EXPECT_EQ(tree_space, 12);
}

TEST(Huffman, SmallTrees) {
  set_weights({{200, 9}, {7, 9}});
  ASSERT_TRUE(build_code_tree());
  assign_codes();
  EXPECT_EQ(code_of(7), "0");
  EXPECT_EQ(code_of(200), "1");
  EXPECT_EQ(tree_space, 4);

  code_length.fill(3);
  set_weights({{42, 17}});
  ASSERT_TRUE(build_code_tree());
  assign_codes();
  EXPECT_EQ(code_length[42], 0);
  EXPECT_EQ(code_of(42), "");
  EXPECT_EQ(code_length[41], ABSENT_SYMBOL_COST);
  EXPECT_EQ(tree_space, 0);
}

TEST(Huffman, TablesThatCannotBeRebuilt) {
  set_weights({});
  EXPECT_FALSE(build_code_tree());  // no leaf
  std::vector<std::pair<int, int>> heavy;
  for (int s = 0; s < NUM_SYMBOLS; ++s) heavy.emplace_back(s, 255);
  set_weights(heavy);
  EXPECT_FALSE(build_code_tree());  // the last merges meet only entries of 32767 or more
}

}  // namespace
}  // namespace prgpack::engine::testing
