#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>

#include "dense_support.h"
#include "plain_pack.h"
#include "support.h"

namespace prgpack::engine::testing {
namespace {

using dense::OBJECTIVE_NONE;

std::int32_t sum_of(const WeightTable& weights) { return std::accumulate(weights.begin(), weights.end(), 0); }

// ---- The weight search's pieces ----------------------------------------------

// Weight tables of the shapes that stress the construction's tie-breaks and
// its bound: random, few distinct values, long runs (as the search makes
// them), a single symbol, and sums just below, at and above WEIGHT_BOUND.
WeightTable generated_table(int round, std::mt19937& rng) {
  WeightTable w{};
  auto pick = [&](int below) { return static_cast<std::int32_t>(rng() % static_cast<unsigned>(below)); };
  switch (round % 8) {
    case 0:  // random weights on a random share of the symbols
      for (auto& x : w) x = pick(3) == 0 ? 1 + pick(255) : 0;
      break;
    case 1:  // few distinct values: ties everywhere
      for (auto& x : w) x = pick(2) == 0 ? 1 + pick(3) : 0;
      break;
    case 2: {  // one value on a random subset
      const std::int32_t v = 1 + pick(255);
      for (auto& x : w) x = pick(4) == 0 ? v : 0;
      break;
    }
    case 3:  // runs of equal weights and of zeros
      for (int s = 0; s < NUM_SYMBOLS;) {
        const int length = 1 + pick(40);
        const std::int32_t v = pick(3) == 0 ? 0 : 1 + pick(255);
        for (int i = 0; i < length && s < NUM_SYMBOLS; ++i) w[s++] = v;
      }
      break;
    case 4:  // one or two present symbols
      w[pick(NUM_SYMBOLS)] = 1 + pick(255);
      if (pick(2) == 0) w[pick(NUM_SYMBOLS)] = 1 + pick(255);
      break;
    case 5: {  // every symbol present, summing to 32765 .. 32768
      const std::int32_t target = WEIGHT_BOUND - 2 + pick(4);
      for (auto& x : w) x = 102;
      for (int s = 0; sum_of(w) != target; s = (s + 1) % NUM_SYMBOLS) {
        const int step = sum_of(w) < target ? 1 : -1;
        if (w[s] + step >= 1 && w[s] + step <= 255) w[s] += step;
      }
      std::shuffle(w.begin(), w.end(), rng);
      break;
    }
    case 6:  // heavy tables far above the bound
      for (auto& x : w) x = 150 + pick(106);
      break;
    default:  // small weights, all symbols: deep trees
      for (auto& x : w) x = 1 + pick(pick(2) == 0 ? 2 : 255);
      break;
  }
  return w;
}

// The code lengths the engine's own construction gives (false when it refuses).
bool engine_depths(const WeightTable& weights, CostTable& depths) {
  CodeTree tree;
  if (!build_code_tree(weights, tree)) return false;
  CodeBook codes;
  assign_codes(tree, codes, depths);
  return true;
}

TEST(Dense, DepthsAreThoseOfTheDecodersTree) {
  std::mt19937 rng(1913);
  int refused = 0;
  for (int round = 0; round < 6000; ++round) {
    const WeightTable w = generated_table(round, rng);
    if (sum_of(w) == 0) continue;
    CostTable fast{};
    CostTable engine{};
    const bool fast_built = code_depths(w, fast);
    const bool engine_built = engine_depths(w, engine);
    ASSERT_EQ(fast_built, engine_built) << "round " << round << " sum " << sum_of(w);
    if (!engine_built) {
      ++refused;
      continue;
    }
    ASSERT_EQ(fast, engine) << "round " << round;
    if (sum_of(w) < WEIGHT_BOUND) {
      // The writer stores a code and a run's field in one 32-bit word: every
      // tree of an allowed table keeps its codes far below that.
      EXPECT_LE(*std::max_element(fast.begin(), fast.end()), 22) << "round " << round;
    }
  }
  EXPECT_GT(refused, 0);  // the bound was reached, and refused alike

  const WeightTable none{};
  CostTable depths{};
  EXPECT_FALSE(code_depths(none, depths));
}

// The construction against its plain transcription (a linear scan of the
// live entries for the first one of least weight) on the same kinds of
// tables: the same refusals, the same code for every symbol.
TEST(Dense, ConstructionIsThePlainScan) {
  std::mt19937 rng(1914);
  int refused = 0;
  for (int round = 0; round < 6000; ++round) {
    const WeightTable w = generated_table(round, rng);
    CodeTree tree;
    std::array<std::vector<int>, NUM_SYMBOLS> plain;
    CostTable plain_lengths{};
    const bool built = build_code_tree(w, tree);
    ASSERT_EQ(built, plain_codes(w, plain, plain_lengths)) << "round " << round << " sum " << sum_of(w);
    if (!built) {
      ++refused;
      continue;
    }
    CodeBook codes;
    CostTable lengths{};
    assign_codes(tree, codes, lengths);
    ASSERT_EQ(lengths, plain_lengths) << "round " << round;
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      if (w[s] == 0) continue;
      std::vector<int> bits;
      for (int i = codes[s].length - 1; i >= 0; --i) bits.push_back(static_cast<int>((codes[s].bits >> i) & 1u));
      ASSERT_EQ(bits, plain[s]) << "round " << round << ", symbol " << s;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(Dense, DepthsOfSmallTrees) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> weights;
    std::vector<std::pair<int, int>> depths;
  } cases[] = {
      // The merged node of weight 2 wins the tie against the leaf 68 by its slot.
      {"worked example", {{65, 3}, {66, 1}, {67, 1}, {68, 2}}, {{65, 1}, {66, 3}, {67, 3}, {68, 2}}},
      {"one symbol: no bits", {{42, 17}}, {{42, 0}, {41, ABSENT_SYMBOL_COST}}},
      {"two equal", {{200, 9}, {7, 9}}, {{7, 1}, {200, 1}}},
      {"Fibonacci weights: one level per symbol",
       {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 8}, {6, 13}, {7, 21}, {8, 34}, {9, 55}, {10, 89}, {11, 144},
        {12, 233}},
       {{0, 12}, {1, 12}, {2, 11}, {6, 7}, {11, 2}, {12, 1}}},
  };
  for (const auto& c : cases) {
    WeightTable w{};
    for (const auto& [s, v] : c.weights) w[s] = v;
    CostTable depths{};
    ASSERT_TRUE(code_depths(w, depths)) << c.name;
    for (const auto& [s, d] : c.depths) EXPECT_EQ(depths[s], d) << c.name << ", symbol " << s;
  }
}

TEST(Dense, FixedCountObjective) {
  // The worked example's tree: code bits 4*1 + 1*3 + 1*3 + 2*2 = 14. Its
  // table: 65 zeros as two pairs and a single byte, the four weights, 252
  // zeros as eight pairs: 25 bytes, 26 with the pad, then the space word
  // and one directory entry: 32 bytes.
  WeightTable w{};
  w[65] = 3;
  w[66] = 1;
  w[67] = 1;
  w[68] = 2;
  SymbolCounts counts{};
  counts[65] = 4;
  counts[66] = 1;
  counts[67] = 1;
  counts[68] = 2;
  EXPECT_EQ(header_bytes(w, 1), 32);
  EXPECT_EQ(dense::fixed_count_objective(counts, w, 1), 14 + 8 * 32);
  EXPECT_EQ(dense::fixed_count_objective(counts, w, 3), 14 + 8 * 40);
  // No weight at all: ten pairs of 32 zeros and a single one, 21 bytes.
  EXPECT_EQ(header_bytes(WeightTable{}, 0), 22 + 2);

  // Tables the rules refuse.
  const struct {
    const char* name;
    int symbol;
    std::int32_t weight;
  } refused[] = {{"a used symbol without weight", 66, 0}, {"a weight above 255", 70, 256}, {"a negative weight", 70, -1}};
  for (const auto& c : refused) {
    WeightTable bad = w;
    bad[c.symbol] = c.weight;
    EXPECT_EQ(dense::fixed_count_objective(counts, bad, 1), OBJECTIVE_NONE) << c.name;
    EXPECT_FALSE(dense::weights_allowed(counts, bad)) << c.name;
  }
  // Sums: 32766 is allowed, 32767 is not, even where the tree could be built.
  WeightTable heavy{};
  for (int s = 0; s < 128; ++s) heavy[s] = 255;
  heavy[128] = 126;  // 128 * 255 + 126 = 32766
  EXPECT_NE(dense::fixed_count_objective(counts, heavy, 1), OBJECTIVE_NONE);
  EXPECT_TRUE(dense::weights_allowed(counts, heavy));
  heavy[128] = 127;
  CostTable depths{};
  EXPECT_TRUE(code_depths(heavy, depths));
  EXPECT_EQ(dense::fixed_count_objective(counts, heavy, 1), OBJECTIVE_NONE);
  EXPECT_FALSE(dense::weights_allowed(counts, heavy));
}

// Symbol counts of the shapes a search meets: sparse, all symbols alike (the
// sum bound bites), a single symbol, and steep frequency curves.
SymbolCounts generated_counts(int round, std::mt19937& rng) {
  SymbolCounts counts{};
  auto pick = [&](int below) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(below)); };
  switch (round % 5) {
    case 0:
      for (auto& c : counts) c = pick(3) == 0 ? 1 + pick(500) : 0;
      break;
    case 1:
      for (auto& c : counts) c = 7;
      break;
    case 2:
      counts[static_cast<std::size_t>(pick(NUM_SYMBOLS))] = 1 + pick(1000);
      break;
    case 3:
      for (int s = 0; s < NUM_SYMBOLS; ++s) counts[s] = 100000 / (1 + s) / (1 + pick(3));
      break;
    default:
      for (auto& c : counts) c = pick(2) == 0 ? 1 + pick(4) : 0;
      counts[SYM_RUN] = 1 + pick(5000);
      break;
  }
  return counts;
}

TEST(Dense, WeightSearchKeepsTheRules) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const SymbolCounts counts = generated_counts(round, rng);
    const std::size_t streams = 1 + rng() % 4;
    const WeightTable start = scale_symbol_weights(counts);
    ASSERT_TRUE(dense::weights_allowed(counts, start)) << "round " << round;
    dense::SearchBudget budget{3000};
    // `kept` may be anything: a table with a used symbol at 0 must not win.
    WeightTable kept = start;
    kept[static_cast<std::size_t>(std::find_if(counts.begin(), counts.end(), [](std::int64_t c) { return c > 0; }) -
                                  counts.begin())] = 0;
    const WeightTable searched = dense::search_weights(counts, kept, streams, budget);
    const WeightTable refined = dense::refine_weights(counts, searched, streams, budget);
    for (const WeightTable* w : {&searched, &refined}) {
      ASSERT_TRUE(dense::weights_allowed(counts, *w)) << "round " << round << " sum " << sum_of(*w);
    }
    const std::int64_t j_start = dense::fixed_count_objective(counts, start, streams);
    const std::int64_t j_searched = dense::fixed_count_objective(counts, searched, streams);
    const std::int64_t j_refined = dense::fixed_count_objective(counts, refined, streams);
    EXPECT_LE(j_searched, j_start) << "round " << round;
    EXPECT_LE(j_refined, j_searched) << "round " << round;
  }

  // With the budget spent nothing is evaluated: the default scaling stands.
  const SymbolCounts counts = generated_counts(0, rng);
  dense::SearchBudget spent{0};
  const WeightTable start = scale_symbol_weights(counts);
  EXPECT_EQ(dense::search_weights(counts, start, 1, spent), start);
  EXPECT_EQ(dense::refine_weights(counts, start, 1, spent), start);
}

// ---- The table designed whole ----------------------------------------------------

// Weights of one byte for the symbols behind a stretch under test: never
// a level's weight, never equal to a neighbour, so each is one byte.
std::int32_t filler_weight(int s) { return s % 2 == 0 ? 7 : 9; }

// A run of `length` equal weights at the table's start, the filler behind
// it: the writer takes the run's bytes and one byte for each other symbol.
TEST(Dense, RunTableBytesAreWhatTheWriterTakes) {
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  for (const std::int32_t weight : {0, 1, 2, 128, TABLE_PLAIN_MAX, TABLE_PLAIN_MAX + 1, MAX_WEIGHT}) {
    for (int length = 1; length <= NUM_SYMBOLS; ++length) {
      WeightTable w{};
      for (int s = 0; s < NUM_SYMBOLS; ++s) w[s] = s < length ? weight : filler_weight(s);
      ASSERT_EQ(static_cast<std::int64_t>(write_code_table(w, table)),
                dense::run_table_bytes(length, weight) + (NUM_SYMBOLS - length))
          << "weight " << weight << ", length " << length;
    }
  }
}

// What cut_table charges for `levels` on the symbols of `counts`, with the
// table's bytes counted by the writer itself (the filler behind them).
std::int64_t written_cost(std::span<const std::int64_t> counts, const dense::Levels& levels,
                          const dense::CutPrices& prices) {
  const int n = static_cast<int>(counts.size());
  WeightTable w{};
  std::int64_t saved = 0;
  std::int64_t space = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (s >= n) {
      w[s] = filler_weight(s);
      continue;
    }
    w[s] = dense::level_weight(levels[s], prices.top_weight);
    if (levels[s] == dense::NO_LEVEL) continue;
    saved += levels[s] * counts[s];
    space += std::int64_t{1} << levels[s];
  }
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  const auto bytes = static_cast<std::int64_t>(write_code_table(w, table)) - (NUM_SYMBOLS - n);
  return dense::CUT_SCALE * (prices.byte_bits * bytes - saved) + prices.penalty * space;
}

// Every assignment of levels to a few symbols (no level only where nothing
// occurs), priced with the writer's own table: the least is the cut's cost,
// and the cut's own levels cost just that.
TEST(Dense, CutIsTheCheapestOfAllLevelAssignments) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 60; ++round) {
    const int n = 1 + round % 4;
    std::vector<std::int64_t> counts(static_cast<std::size_t>(n));
    for (auto& c : counts) c = rng() % 3 == 0 ? 0 : rng() % 40;
    const dense::CutPrices prices{static_cast<std::int64_t>(1 + rng() % 16),
                                  static_cast<std::int64_t>(rng() % (dense::CUT_SCALE * 8)),
                                  round % 3 == 0 ? TABLE_PLAIN_MAX : MAX_WEIGHT};
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    dense::Levels levels{};
    std::function<void(int)> assign = [&](int s) {
      if (s == n) {
        least = std::min(least, written_cost(counts, levels, prices));
        return;
      }
      for (int level = counts[s] == 0 ? dense::NO_LEVEL : 0; level <= dense::TOP_LEVEL; ++level) {
        levels[s] = static_cast<std::int8_t>(level);
        assign(s + 1);
      }
    };
    assign(0);
    const dense::TableCut cut = dense::cut_table(counts, prices);
    ASSERT_EQ(cut.cost, least) << "round " << round;
    ASSERT_EQ(written_cost(counts, cut.levels, prices), cut.cost) << "round " << round;
    std::int64_t space = 0;
    for (int s = 0; s < n; ++s) {
      if (cut.levels[s] == dense::NO_LEVEL) {
        ASSERT_EQ(counts[s], 0) << "round " << round << ", symbol " << s;
      } else {
        space += std::int64_t{1} << cut.levels[s];
      }
    }
    ASSERT_EQ(cut.space, space) << "round " << round;
  }
}

// cut_table as first written: every length of the last stretch, every
// level for each, the first of equal costs kept.
dense::TableCut plain_cut(std::span<const std::int64_t> counts, const dense::CutPrices& prices) {
  const int n = static_cast<int>(counts.size());
  std::vector<std::int64_t> best(static_cast<std::size_t>(n) + 1, std::numeric_limits<std::int64_t>::max());
  std::vector<int> last_length(best.size());
  std::vector<int> last_level(best.size());
  best[0] = 0;
  for (int j = 1; j <= n; ++j) {
    for (int length = 1; length <= j; ++length) {
      const int i = j - length;
      std::int64_t count = 0;
      for (int s = i; s < j; ++s) count += counts[s];
      for (int level = count == 0 ? dense::NO_LEVEL : 0; level <= dense::TOP_LEVEL; ++level) {
        const std::int32_t weight = dense::level_weight(level, prices.top_weight);
        std::int64_t cost = best[i] + dense::CUT_SCALE * prices.byte_bits * dense::run_table_bytes(length, weight);
        if (level != dense::NO_LEVEL) {
          cost += prices.penalty * (std::int64_t{length} << level) - dense::CUT_SCALE * level * count;
        }
        if (cost < best[j]) {
          best[j] = cost;
          last_length[j] = length;
          last_level[j] = level;
        }
      }
    }
  }
  dense::TableCut cut;
  cut.cost = best[n];
  for (int j = n; j > 0; j -= last_length[j]) {
    for (int s = j - last_length[j]; s < j; ++s) cut.levels[s] = static_cast<std::int8_t>(last_level[j]);
    if (last_level[j] != dense::NO_LEVEL) cut.space += std::int64_t{last_length[j]} << last_level[j];
  }
  return cut;
}

TEST(Dense, CutIsThePlainCut) {
  std::mt19937 rng(1618);
  for (int round = 0; round < 150; ++round) {
    const SymbolCounts counts = generated_counts(round, rng);
    const std::int64_t total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    // Penalties from where every symbol is at level 0 down to nothing.
    const std::int64_t penalty = round % 10 == 0 ? 0 : (dense::CUT_SCALE * 8 * total) >> (rng() % 24);
    const std::int32_t tops[] = {MAX_WEIGHT, TABLE_PLAIN_MAX, 100};
    const dense::CutPrices prices{round % 7 == 0 ? std::int64_t{1} : std::int64_t{8}, penalty, tops[round % 3]};
    const std::span<const std::int64_t> symbols = std::span(counts).first(round % 5 == 0 ? 1 + rng() % NUM_SYMBOLS
                                                                                         : NUM_SYMBOLS);
    const dense::TableCut fast = dense::cut_table(symbols, prices);
    const dense::TableCut plain = plain_cut(symbols, prices);
    ASSERT_EQ(fast.cost, plain.cost) << "round " << round;
    ASSERT_EQ(fast.levels, plain.levels) << "round " << round;
    ASSERT_EQ(fast.space, plain.space) << "round " << round;
  }
}

// The sweep starts with every symbol that occurs at level 0 and no other
// with a code, gives more code space from cut to cut (a lower penalty never
// buys less), and keeps every table one the decoder builds.
TEST(Dense, SweptCutsGiveMoreRoomCutByCut) {
  std::mt19937 rng(1414);
  for (int round = 0; round < 30; ++round) {
    const SymbolCounts counts = generated_counts(round, rng);
    for (const std::int32_t top : dense::DESIGN_TOP_WEIGHTS) {
      dense::SearchBudget budget;
      const std::vector<dense::TableCut> cuts = dense::swept_cuts(counts, top, budget);
      ASSERT_FALSE(cuts.empty()) << "round " << round;
      for (int s = 0; s < NUM_SYMBOLS; ++s) {
        ASSERT_EQ(cuts.front().levels[s], counts[s] > 0 ? 0 : dense::NO_LEVEL) << "round " << round;
      }
      for (std::size_t k = 0; k < cuts.size(); ++k) {
        const WeightTable w = dense::cut_weights(cuts[k].levels, top);
        ASSERT_TRUE(dense::weights_allowed(counts, w)) << "round " << round << ", cut " << k;
        ASSERT_LT(cuts[k].space, WEIGHT_BOUND) << "round " << round << ", cut " << k;
        ASSERT_GE(cuts[k].space, sum_of(w)) << "round " << round << ", cut " << k;
        if (k == 0) continue;
        ASSERT_NE(cuts[k].levels, cuts[k - 1].levels) << "round " << round << ", cut " << k;
        ASSERT_GE(cuts[k].space, cuts[k - 1].space) << "round " << round << ", cut " << k;
      }
    }
  }
  dense::SearchBudget spent{0};
  EXPECT_TRUE(dense::swept_cuts(generated_counts(0, rng), MAX_WEIGHT, spent).empty());
}

// What the levels stand for in the decoder's tree: weights that are powers
// of two summing to 2^K give a symbol of weight 2^e a code of K - e bits,
// whatever the ties (the tree of such weights has no other shape of least
// cost). Made by splitting 2^K into halves at random until every weight
// fits a level.
TEST(Dense, PowersOfTwoGiveTheDepthsOfTheirLevels) {
  std::mt19937 rng(1732);
  for (int round = 0; round < 300; ++round) {
    const int deepest = 8 + round % 7;
    std::vector<std::int32_t> parts{std::int32_t{1} << deepest};
    const std::size_t wanted = 2 + rng() % (NUM_SYMBOLS - 1);
    for (bool split = true; split;) {
      split = false;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool must = parts[k] > 128;
        if (parts[k] > 1 && (must || (parts.size() < wanted && rng() % 3 == 0))) {
          parts[k] /= 2;
          parts.push_back(parts[k]);
          split = true;
        }
      }
    }
    if (parts.size() > static_cast<std::size_t>(NUM_SYMBOLS)) continue;
    std::vector<int> symbols(NUM_SYMBOLS);
    std::iota(symbols.begin(), symbols.end(), 0);
    std::shuffle(symbols.begin(), symbols.end(), rng);
    WeightTable w{};
    for (std::size_t k = 0; k < parts.size(); ++k) w[symbols[k]] = parts[k];
    CostTable depths{};
    ASSERT_TRUE(code_depths(w, depths)) << "round " << round;
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      if (w[s] == 0) continue;
      ASSERT_EQ(depths[s], deepest - std::countr_zero(static_cast<unsigned>(w[s])))
          << "round " << round << ", symbol " << s << " of weight " << w[s];
    }
  }
}

// Designed tables are allowed for their counts, their codes within what
// the decoder reads (no code over 22 bits), and no worse by J than the
// default scaling or any table of the sweep they start from.
TEST(Dense, DesignedTablesKeepTheRules) {
  std::mt19937 rng(6);
  for (int round = 0; round < 30; ++round) {
    const SymbolCounts counts = generated_counts(round, rng);
    const std::size_t streams = 1 + rng() % 4;
    dense::SearchBudget budget;
    const WeightTable designed = dense::design_weights(counts, streams, budget);
    ASSERT_TRUE(dense::weights_allowed(counts, designed)) << "round " << round << " sum " << sum_of(designed);
    CostTable depths{};
    ASSERT_TRUE(code_depths(designed, depths)) << "round " << round;
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      if (designed[s] != 0) {
        EXPECT_LE(depths[s], 22) << "round " << round;
      }
    }
    const std::int64_t j = dense::fixed_count_objective(counts, designed, streams);
    EXPECT_LE(j, dense::fixed_count_objective(counts, scale_symbol_weights(counts), streams)) << "round " << round;
    for (const std::int32_t top : dense::DESIGN_TOP_WEIGHTS) {
      dense::SearchBudget sweep;
      for (const dense::TableCut& cut : dense::swept_cuts(counts, top, sweep)) {
        ASSERT_LE(j, dense::fixed_count_objective(counts, dense::cut_weights(cut.levels, top), streams))
            << "round " << round;
      }
    }
  }
  // With the budget spent nothing is evaluated: the default scaling stands.
  const SymbolCounts counts = generated_counts(0, rng);
  dense::SearchBudget spent{0};
  EXPECT_EQ(dense::design_weights(counts, 1, spent), scale_symbol_weights(counts));
}

// ---- Parsing under a code ----------------------------------------------------

// A random table over all symbols, some of them (by `zero_share` in 8) left
// without a code.
WeightTable random_code(std::mt19937& rng, int zero_share) {
  WeightTable w{};
  for (auto& x : w) x = static_cast<int>(rng() % 8) < zero_share ? 0 : 1 + static_cast<int>(rng() % 60);
  return w;
}

TEST(Dense, ParseIsTheEnginesParseWithEveryLength) {
  std::mt19937 rng(2024);
  ParseScratch scratch;
  int unusable_refused = 0;
  for (int round = 0; round < 400; ++round) {
    const Shape shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
    const std::vector<std::uint8_t> data = generate(shape, rng() % 1500, rng);
    const std::vector<ParseCell> cells = searched_cells(data);
    const bool with_zeros = round % 2 == 1;
    const WeightTable w = random_code(rng, with_zeros ? 1 : 0);
    CostTable depths{};
    ASSERT_TRUE(code_depths(w, depths));
    std::vector<Token> tokens;
    const std::int64_t bits = parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens);

    // The engine's parse, on cells fresh from the search (so it offers every
    // length), priced by the same code; symbols without a code cost so much
    // that it takes one only where nothing else covers a byte.
    std::vector<ParseCell> engine_cells = cells;
    Prices prices{};
    for (int s = 0; s < NUM_SYMBOLS; ++s) prices.symbol[s] = w[s] != 0 ? depths[s] : 1 << 20;
    prices.run = prices.symbol[SYM_RUN] + RUN_LENGTH_BITS;
    std::vector<Token> engine_tokens;
    parse_stream(engine_cells, prices, engine_tokens);
    if (bits < 0) {
      ASSERT_GE(engine_cells[0].cost, 1 << 20) << "round " << round;
      ++unusable_refused;
      continue;
    }
    ASSERT_EQ(tokens, engine_tokens) << "round " << round;
    ASSERT_EQ(bits, engine_cells[0].cost) << "round " << round;
    ASSERT_EQ(bits, token_bits(tokens, depths)) << "round " << round;
    const SymbolCounts counts = count_symbols(std::span(&tokens, 1));
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      if (counts[s] > 0) {
        ASSERT_NE(w[s], 0) << "round " << round << ": symbol " << s << " has no code";
      }
    }
  }
  EXPECT_GT(unusable_refused, 0);
}

TEST(Dense, RunsArePricedFromTheCode) {
  // AAAA under a code that puts the run symbol 1 bit deep and A 3 bits deep:
  // a literal and a run of 3 (3 + 1 + 5 bits) beat four literals (12 bits).
  // Without a code for the run symbol the stream takes four literals, and
  // without one for A it cannot be coded at all.
  const auto data = bytes_of("AAAA");
  const std::vector<ParseCell> cells = searched_cells(data);
  ParseScratch scratch;
  std::vector<Token> tokens;
  WeightTable w{};
  w['A'] = 1;
  w['B'] = 50;
  w['C'] = 50;
  w[SYM_RUN] = 100;
  CostTable depths{};
  ASSERT_TRUE(code_depths(w, depths));
  ASSERT_EQ(depths['A'], 3);
  ASSERT_EQ(depths[SYM_RUN], 1);
  EXPECT_EQ(parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens), 3 + 1 + 5);
  EXPECT_EQ(tokens, (std::vector<Token>{'A', SYM_RUN, 1}));
  w[SYM_RUN] = 0;
  ASSERT_TRUE(code_depths(w, depths));
  EXPECT_EQ(parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens), 4 * depths['A']);
  EXPECT_EQ(tokens, (std::vector<Token>{'A', 'A', 'A', 'A'}));
  w['A'] = 0;
  ASSERT_TRUE(code_depths(w, depths));
  EXPECT_EQ(parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens), -1);
}

// ---- Sizes ---------------------------------------------------------------------

// Generated inputs of one to twelve streams, as the pipeline tests make them.
std::vector<std::vector<std::uint8_t>> generated_streams(int round, std::mt19937& rng, std::size_t max_size) {
  const std::size_t count = round % 6 == 0 ? 1 + rng() % 12 : 1 + rng() % 3;
  std::vector<std::vector<std::uint8_t>> data;
  for (std::size_t k = 0; k < count; ++k) {
    data.push_back(generate(ALL_SHAPES[rng() % std::size(ALL_SHAPES)], rng() % max_size, rng));
  }
  data[0].push_back(static_cast<std::uint8_t>(rng()));  // never all empty
  return data;
}

// The size counted for a weight table and token lists is the size of the
// packed stream: the default encoder's own output, taken apart and
// rewritten from the table and the tokens it holds, comes out byte for byte,
// and its size is what packed_size_of gives. Its exact objective is no
// larger (the default's parse is one the exact parse could choose).
TEST(Dense, CountedSizeIsTheDefaultPackedStreamsSize) {
  std::mt19937 rng(99);
  WorkerPool pool(0);
  for (int round = 0; round < 150; ++round) {
    const auto data = generated_streams(round, rng, 1200);
    const auto streams = spans_of(data);
    std::vector<std::uint8_t> packed;
    ASSERT_GT(compress(streams, packed), 0) << "round " << round;
    const ReadBack back = read_back(packed, streams);
    ASSERT_EQ(back.fault, "") << "round " << round;
    ASSERT_EQ(write_with_weights(back.weights, streams, back.token_lists), packed) << "round " << round;
    ASSERT_EQ(dense::packed_size_of(back.weights, back.token_lists), static_cast<std::int64_t>(packed.size()))
        << "round " << round;
    dense::TokenLists exact;
    const auto cells = searched_streams(streams);
    EXPECT_LE(dense::exact_objective(cells, back.weights, pool, exact), static_cast<std::int64_t>(packed.size()))
        << "round " << round;
  }
}

// E(W) is the size of the packed stream written with W and the parse under
// it, and that stream decodes to the input; so on every thread count.
TEST(Dense, ExactObjectiveIsTheWrittenSize) {
  std::mt19937 rng(31);
  WorkerPool alone(0);
  WorkerPool three(2);
  for (int round = 0; round < 120; ++round) {
    const auto data = generated_streams(round, rng, 1500);
    const auto streams = spans_of(data);
    const auto cells = searched_streams(streams);
    // A table with codes for every symbol, or one shaped by a search from
    // the counts of a first parse.
    WeightTable w{};
    if (round % 2 == 0) {
      w = random_code(rng, 0);
    } else {
      std::vector<std::vector<Token>> first(streams.size());
      ParseScratch scratch;
      for (std::size_t k = 0; k < cells.size(); ++k) {
        parse_stream_under(cells[k], initial_prices(), scratch, first[k]);
      }
      const SymbolCounts counts = count_symbols(first);
      dense::SearchBudget budget{300};
      w = dense::search_weights(counts, scale_symbol_weights(counts), streams.size(), budget);
    }
    dense::TokenLists tokens;
    const std::int64_t e = dense::exact_objective(cells, w, alone, tokens);
    ASSERT_NE(e, OBJECTIVE_NONE) << "round " << round;
    const std::vector<std::uint8_t> written = write_with_weights(w, streams, tokens);
    ASSERT_EQ(static_cast<std::int64_t>(written.size()), e) << "round " << round;
    ASSERT_EQ(dense::packed_size_of(w, tokens), e) << "round " << round;
    ASSERT_TRUE(decodes_to(written, streams)) << "round " << round;
    dense::TokenLists threaded;
    ASSERT_EQ(dense::exact_objective(cells, w, three, threaded), e) << "round " << round;
    ASSERT_EQ(threaded, tokens) << "round " << round;
  }
}

TEST(Dense, ExactObjectiveRefusesTablesThatCannotCode) {
  const auto data = bytes_of("ABCABCABC");
  const std::span<const std::uint8_t> streams[] = {data};
  const auto cells = searched_streams(streams);
  WorkerPool pool(0);
  dense::TokenLists tokens;
  WeightTable w{};
  w['A'] = w['B'] = 5;  // no code for C, and no match can cover the first one
  w[SYM_MATCH_BASE + 3] = 5;
  EXPECT_EQ(dense::exact_objective(cells, w, pool, tokens), OBJECTIVE_NONE);
  w['C'] = 5;
  EXPECT_NE(dense::exact_objective(cells, w, pool, tokens), OBJECTIVE_NONE);
  for (int s = 0; s < 130; ++s) w[s] = 255;  // sums past the bound
  EXPECT_EQ(dense::exact_objective(cells, w, pool, tokens), OBJECTIVE_NONE);
}

// ---- The packed streams of the denser mode ---------------------------------------

// The checker the tests below rely on finds each broken rule in a packed
// stream written by the plain writer from hand-made tokens.
TEST(Dense, ReadBackFindsBrokenRules) {
  WeightTable w{};
  for (const auto& [symbol, weight] : {std::pair<int, int>{'a', 3}, {'b', 3}, {'c', 2}, {SYM_RUN, 2}, {257, 1}, {260, 1}}) {
    w[symbol] = weight;
  }
  std::string nineteen;
  std::vector<Token> nineteen_literals;
  for (int i = 0; i < 19; ++i) {
    nineteen += "abc"[i % 3];
    nineteen_literals.push_back(static_cast<Token>("abc"[i % 3]));
  }
  auto with = [](std::vector<Token> tokens, std::initializer_list<Token> more) {
    tokens.insert(tokens.end(), more);
    return tokens;
  };
  // A change made to the written stream; `space_at` is where its space word is.
  using Change = void (*)(std::vector<std::uint8_t>& packed, std::size_t space_at);
  const struct {
    const char* name;
    std::string stream;
    std::vector<Token> tokens;
    Change change;
    bool sound;
  } cases[] = {
      {"sound", "abcab", {'a', 'b', 'c', 'a', 'b'}, nullptr, true},
      {"sound, a back-reference at 19 with 5 bits", nineteen + "bca", with(nineteen_literals, {257, 5, 1}), nullptr, true},
      {"a back-reference over its own bytes", "abababab", {'a', 'b', 260, 4, 0}, nullptr, false},
      {"a run before the first byte", "aa", {SYM_RUN, 0}, nullptr, false},
      {"a back-reference at 19 with 4 bits", nineteen + "bca", with(nineteen_literals, {257, 4, 1}), nullptr, false},
      {"another space word", "abcab", {'a', 'b', 'c', 'a', 'b'},
       [](std::vector<std::uint8_t>& packed, std::size_t space_at) { packed[space_at + 1] ^= 1; }, false},
      {"a byte behind the last stream", "abcab", {'a', 'b', 'c', 'a', 'b'},
       [](std::vector<std::uint8_t>& packed, std::size_t) { packed.push_back(0); }, false},
      {"an unused bit set", "abcab", {'a', 'b', 'c', 'a', 'b'},
       [](std::vector<std::uint8_t>& packed, std::size_t) { packed.back() |= 0x80; }, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> data = bytes_of(c.stream);
    const std::span<const std::uint8_t> streams[] = {data};
    const std::vector<Token> token_lists[] = {c.tokens};
    std::vector<std::uint8_t> packed = write_with_weights(w, streams, token_lists);
    std::array<std::uint8_t, MAX_CODE_TABLE> table;
    const std::size_t table_length = write_code_table(w, table);
    if (c.change != nullptr) c.change(packed, table_length + table_length % 2);
    const ReadBack back = read_back(packed, streams);
    EXPECT_EQ(back.fault.empty(), c.sound) << c.name << ": " << back.fault;
  }
}

// Packs with PackOptions::dense and checks everything a loader relies on:
// every rule of the format (read_back), the table allowed for the tokens
// (weights summing below WEIGHT_BOUND, one for every symbol used), every
// stream decoded by decompress_stream, and the bits written with the
// decoder's own tree: the tokens read back, coded again with the codes
// build_code_tree makes of the stored weights, give the packed stream byte
// for byte. Never larger than the default; returns the two sizes.
std::pair<std::size_t, std::size_t> expect_sound_dense(const std::vector<std::vector<std::uint8_t>>& data,
                                                       const std::string& what) {
  const auto streams = spans_of(data);
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> plain;
  EXPECT_GT(compress(streams, plain), 0) << what;
  const std::int32_t size = compress_dense(streams, packed);
  EXPECT_EQ(static_cast<std::size_t>(size), packed.size()) << what;
  if (size <= 0) return {plain.size(), 0};
  const ReadBack back = read_back(packed, streams);
  EXPECT_EQ(back.fault, "") << what;
  if (!back.fault.empty()) return {plain.size(), packed.size()};
  EXPECT_TRUE(dense::weights_allowed(count_symbols(back.token_lists), back.weights)) << what;
  EXPECT_TRUE(decodes_to(packed, streams)) << what;
  EXPECT_EQ(write_with_weights(back.weights, streams, back.token_lists), packed) << what;
  EXPECT_LE(packed.size(), plain.size()) << what;
  return {plain.size(), packed.size()};
}

TEST(Dense, PackedStreamsKeepEveryRule) {
  std::mt19937 rng(8);
  for (const Shape shape : ALL_SHAPES) {
    expect_sound_dense({generate(shape, 200 + rng() % 1300, rng)}, "shape " + std::to_string(static_cast<int>(shape)));
  }
  std::vector<std::vector<std::uint8_t>> many;
  for (int k = 0; k < 40; ++k) many.push_back(generate(Shape::Mixed, rng() % 120, rng));
  many[0].push_back(1);
  expect_sound_dense(many, "40 small streams");
  std::vector<std::vector<std::uint8_t>> all(MAX_STREAMS);
  for (auto& stream : all) stream = generate(Shape::Text, 1 + rng() % 20, rng);
  expect_sound_dense(all, "256 streams");
  expect_sound_dense({bytes_of("A")}, "one byte: a code of no bits");
  expect_sound_dense({std::vector<std::uint8_t>(3000, 0x4E)}, "one value repeated");
  expect_sound_dense({{}, bytes_of("ABABABAB"), {}}, "empty streams around one");
  expect_sound_dense({generate(Shape::Random, 20000, rng), generate(Shape::Periodic, 9000, rng)}, "large streams");
  for (int round = 0; round < 12; ++round) {
    expect_sound_dense(generated_streams(round, rng, 900), "generated, round " + std::to_string(round));
  }
}

// The variable data of each sample program (tests/data/programs), by name.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sample_programs() {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> programs;
  for (const auto& entry : fs::directory_iterator(fs::path(PRGPACK_TEST_DATA_DIR) / "programs")) {
    if (entry.path().extension() != ".92p") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // Behind the 86-byte header, before the 2-byte checksum.
    programs.emplace_back(entry.path().stem().string(), std::vector<std::uint8_t>(file.begin() + 86, file.end() - 2));
  }
  std::sort(programs.begin(), programs.end());
  return programs;
}

// Each sample program alone comes out smaller (the table is a large share of
// a single program's packed stream) and keeps every rule.
TEST(Dense, SampleProgramsAlone) {
  const auto programs = sample_programs();
  ASSERT_EQ(programs.size(), 14u);
  for (const auto& [name, data] : programs) {
    const auto [plain, dense] = expect_sound_dense({data}, name);
    EXPECT_LT(dense, plain) << name;
  }
}

TEST(Dense, SampleProgramsTogether) {
  std::vector<std::vector<std::uint8_t>> data;
  for (auto& [name, program] : sample_programs()) data.push_back(std::move(program));
  expect_sound_dense(data, "all sample programs");
}

// The denser mode keeps its result only when it is strictly smaller than
// the default's; a tie or a loss of the search gives the default's bytes.
// (The search does lose on small inputs of three letters: its pass loop
// offers every length, where the default's narrows them.)
TEST(Dense, NeverLargerThanTheDefault) {
  enum Outcome { wins, ties, loses };
  const struct {
    const char* name;
    std::vector<std::string> streams;
    Outcome outcome;
  } cases[] = {
      {"text", {"hello world"}, wins},
      {"one byte", {"A"}, wins},
      {"a run", {"AAAAB"}, ties},
      {"three letters", {"ccacbabbaababcabbacbbbbaacaac"}, ties},
      {"three letters", {"ccbaabaabacaabcccaccbbbbcbbcbbccb"}, loses},
      {"two streams of three letters", {"cacabcbbbbbbcbbcabcababcaa", "bbcbbcabcbcabacbabaabb"}, loses},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<std::uint8_t>> data;
    for (const std::string& text : c.streams) data.push_back(bytes_of(text));
    const auto streams = spans_of(data);
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> packed;
    ASSERT_GT(compress(streams, plain), 0) << c.name;
    ASSERT_GT(compress_dense(streams, packed), 0) << c.name;
    // What the search itself found.
    const std::int64_t found = dense_result(streams).size;
    const auto plain_size = static_cast<std::int64_t>(plain.size());
    const Outcome outcome = found < plain_size ? wins : found == plain_size ? ties : loses;
    ASSERT_EQ(outcome, c.outcome) << c.name << ": the search gives " << found << " bytes, the default " << plain_size
                                  << " (the case no longer shows what it is for)";
    if (outcome == wins) {
      EXPECT_EQ(static_cast<std::int64_t>(packed.size()), found) << c.name;
      EXPECT_TRUE(decodes_to(packed, streams)) << c.name;
    } else {
      EXPECT_EQ(packed, plain) << c.name;
    }
  }
}

// The search's result itself, before the driver compares it: its table is
// allowed for its tokens and its size is the size of the stream written
// from them; so for each table alone, and the search keeps the smaller of
// the two (so -x is never larger than with the adjusted table alone, all it
// had before the designed one).
TEST(Dense, SearchResultIsWhatItsSizeSays) {
  std::mt19937 rng(12);
  for (int round = 0; round < 6; ++round) {
    const auto data = generated_streams(round, rng, 1200);
    const auto streams = spans_of(data);
    std::int64_t sizes[3];
    for (const dense::DenseTables tables :
         {dense::DenseTables::both, dense::DenseTables::adjusted, dense::DenseTables::designed}) {
      SCOPED_TRACE(::testing::Message() << "tables " << static_cast<int>(tables));
      const dense::DenseResult result = dense_result(streams, tables);
      ASSERT_NE(result.size, OBJECTIVE_NONE) << "round " << round;
      ASSERT_TRUE(dense::weights_allowed(count_symbols(result.token_lists), result.weights)) << "round " << round;
      const std::vector<std::uint8_t> written = write_with_weights(result.weights, streams, result.token_lists);
      EXPECT_EQ(static_cast<std::int64_t>(written.size()), result.size) << "round " << round;
      EXPECT_TRUE(decodes_to(written, streams)) << "round " << round;
      sizes[static_cast<int>(tables)] = result.size;
    }
    EXPECT_EQ(sizes[0], std::min(sizes[1], sizes[2])) << "round " << round;
  }
}

// What the designed table is for: each sample program alone, and all of
// them together, pack smaller with it than with the adjusted table.
TEST(Dense, DesignedTableBeatsTheAdjustedOnTheSamplePrograms) {
  std::vector<std::vector<std::uint8_t>> all;
  for (auto& [name, data] : sample_programs()) {
    const std::span<const std::uint8_t> streams[] = {data};
    EXPECT_LT(dense_result(streams, dense::DenseTables::designed).size,
              dense_result(streams, dense::DenseTables::adjusted).size)
        << name;
    all.push_back(std::move(data));
  }
  const auto streams = spans_of(all);
  EXPECT_LT(dense_result(streams, dense::DenseTables::designed).size,
            dense_result(streams, dense::DenseTables::adjusted).size);
}

}  // namespace
}  // namespace prgpack::engine::testing
