#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "dense_support.h"
#include "support.h"

namespace prgpack::engine::testing {
namespace {

using dense::Counts;
using dense::Depths;
using dense::OBJECTIVE_NONE;
using dense::Weights;

std::vector<std::span<const std::uint8_t>> spans_of(const std::vector<std::vector<std::uint8_t>>& data) {
  return std::vector<std::span<const std::uint8_t>>(data.begin(), data.end());
}

std::int32_t sum_of(const Weights& weights) { return std::accumulate(weights.begin(), weights.end(), 0); }

// Weight tables of the shapes that stress the construction's tie-breaks and
// its bound: random, few distinct values, long runs (as the search makes
// them), a single symbol, and sums just below, at and above WEIGHT_BOUND.
Weights generated_table(int round, std::mt19937& rng) {
  Weights w{};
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

// The depths the engine's own construction gives (false when it refuses).
bool engine_depths(const Weights& weights, Depths& depths) {
  symbol_weights = weights;
  const bool built = build_code_tree();
  if (built) {
    assign_codes();
    depths = code_length;
  }
  free_code_tree();
  return built;
}

TEST(Dense, DepthsAreThoseOfTheDecodersTree) {
  std::mt19937 rng(1913);
  int refused = 0;
  for (int round = 0; round < 6000; ++round) {
    const Weights w = generated_table(round, rng);
    if (sum_of(w) == 0) continue;
    Depths fast{};
    Depths engine{};
    const bool fast_built = dense::code_depths(w, fast);
    const bool engine_built = engine_depths(w, engine);
    ASSERT_EQ(fast_built, engine_built) << "round " << round << " sum " << sum_of(w);
    if (!engine_built) {
      ++refused;
      continue;
    }
    ASSERT_EQ(fast, engine) << "round " << round;
    if (sum_of(w) < WEIGHT_BOUND) {
      // The writer stores a code and a run's or position's field in one word:
      // every tree of an allowed table keeps its codes far below 32 bits.
      EXPECT_LE(*std::max_element(fast.begin(), fast.end()), 22) << "round " << round;
    }
  }
  EXPECT_GT(refused, 0);  // the bound was reached, and refused alike

  Weights none{};
  Depths depths{};
  EXPECT_FALSE(dense::code_depths(none, depths));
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
    Weights w{};
    for (const auto& [s, v] : c.weights) w[s] = v;
    Depths depths{};
    ASSERT_TRUE(dense::code_depths(w, depths)) << c.name;
    for (const auto& [s, d] : c.depths) EXPECT_EQ(depths[s], d) << c.name << ", symbol " << s;
  }
}

TEST(Dense, TableLengthIsWhatTheWriterWrites) {
  std::mt19937 rng(321);
  std::uint8_t out[MAX_CODE_TABLE];
  for (int round = 0; round < 4000; ++round) {
    Weights w = generated_table(round, rng);
    if (round % 5 == 0) {  // weights above TABLE_PLAIN_MAX alone, in pairs and in runs
      for (int s = 0; s < NUM_SYMBOLS; s += 1 + static_cast<int>(rng() % 4)) w[s] = 224 + static_cast<int>(rng() % 32);
    }
    symbol_weights = w;
    const std::size_t written = write_code_table(out);
    ASSERT_EQ(dense::code_table_length(w), static_cast<std::int32_t>(written)) << "round " << round;
    ASSERT_EQ(dense::header_bytes(w, 3), static_cast<std::int64_t>(((written + 1) & ~std::size_t{1}) + 2 + 12));
  }
  Weights zero{};
  EXPECT_EQ(dense::code_table_length(zero), 2 * 10 + 1);  // ten pairs of 32, then a single zero
}

TEST(Dense, FixedCountObjective) {
  // The worked example's tree: code bits 4*1 + 1*3 + 1*3 + 2*2 = 14. Its
  // table: 65 zeros as two pairs and a single byte, the four weights, 252
  // zeros as eight pairs: 25 bytes, 26 with the pad, then the space word
  // and one directory entry: 32 bytes.
  Weights w{};
  w[65] = 3;
  w[66] = 1;
  w[67] = 1;
  w[68] = 2;
  Counts counts{};
  counts[65] = 4;
  counts[66] = 1;
  counts[67] = 1;
  counts[68] = 2;
  EXPECT_EQ(dense::fixed_count_objective(counts, w, 1), 14 + 8 * 32);
  EXPECT_EQ(dense::fixed_count_objective(counts, w, 3), 14 + 8 * 40);

  // Tables the rules refuse.
  const struct {
    const char* name;
    int symbol;
    std::int32_t weight;
  } refused[] = {{"a used symbol without weight", 66, 0}, {"a weight above 255", 70, 256}, {"a negative weight", 70, -1}};
  for (const auto& c : refused) {
    Weights bad = w;
    bad[c.symbol] = c.weight;
    EXPECT_EQ(dense::fixed_count_objective(counts, bad, 1), OBJECTIVE_NONE) << c.name;
  }
  // Sums: 32766 is allowed, 32767 is not, even where the tree could be built.
  Weights heavy{};
  for (int s = 0; s < 128; ++s) heavy[s] = 255;
  heavy[128] = 126;  // 128 * 255 + 126 = 32766
  EXPECT_NE(dense::fixed_count_objective(counts, heavy, 1), OBJECTIVE_NONE);
  heavy[128] = 127;
  Depths depths{};
  EXPECT_TRUE(dense::code_depths(heavy, depths));
  EXPECT_EQ(dense::fixed_count_objective(counts, heavy, 1), OBJECTIVE_NONE);
  EXPECT_FALSE(dense::weights_allowed(counts, heavy));
}

// Symbol counts of the shapes a search meets: sparse, all symbols alike (the
// sum bound bites), a single symbol, and steep frequency curves.
Counts generated_counts(int round, std::mt19937& rng) {
  Counts counts{};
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
    const Counts counts = generated_counts(round, rng);
    const int streams = 1 + static_cast<int>(rng() % 4);
    const Weights start = dense::default_weights(counts);
    ASSERT_TRUE(dense::weights_allowed(counts, start)) << "round " << round;
    dense::SearchBudget budget{3000};
    // `kept` may be anything: a table with a used symbol at 0 must not win.
    Weights kept = start;
    kept[static_cast<std::size_t>(std::find_if(counts.begin(), counts.end(), [](std::int64_t c) { return c > 0; }) -
                                  counts.begin())] = 0;
    const Weights searched = dense::search_weights(counts, kept, streams, budget);
    const Weights refined = dense::refine_weights(counts, searched, streams, budget);
    for (const Weights* w : {&searched, &refined}) {
      ASSERT_TRUE(dense::weights_allowed(counts, *w)) << "round " << round << " sum " << sum_of(*w);
    }
    const std::int64_t j_start = dense::fixed_count_objective(counts, start, streams);
    const std::int64_t j_searched = dense::fixed_count_objective(counts, searched, streams);
    const std::int64_t j_refined = dense::fixed_count_objective(counts, refined, streams);
    EXPECT_LE(j_searched, j_start) << "round " << round;
    EXPECT_LE(j_refined, j_searched) << "round " << round;
  }

  // With the budget spent nothing is evaluated: the default scaling stands.
  const Counts counts = generated_counts(0, rng);
  dense::SearchBudget spent{0};
  const Weights start = dense::default_weights(counts);
  EXPECT_EQ(dense::search_weights(counts, start, 1, spent), start);
  EXPECT_EQ(dense::refine_weights(counts, start, 1, spent), start);
}

TEST(Dense, DefaultWeightsAreTheEngines) {
  std::mt19937 rng(77);
  for (int round = 0; round < 50; ++round) {
    const Counts counts = generated_counts(round, rng);
    std::vector<Token>& tokens = token_lists[0];
    tokens.clear();
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      for (std::int64_t i = 0; i < counts[s]; ++i) {
        tokens.push_back(static_cast<Token>(s));
        if (s == SYM_RUN) tokens.push_back(0);
        if (s > SYM_RUN) tokens.insert(tokens.end(), {4, 0});
      }
    }
    stream_count = 1;
    count_symbol_weights();
    ASSERT_EQ(dense::count_symbols(std::span(token_lists.data(), 1)), counts);
    ASSERT_EQ(dense::default_weights(counts), symbol_weights) << "round " << round;
  }
  token_lists[0].clear();
}

// A random table over all symbols, some of them (by `zero_share` in 8) left
// without a code.
Weights random_code(std::mt19937& rng, int zero_share) {
  Weights w{};
  for (auto& x : w) x = static_cast<int>(rng() % 8) < zero_share ? 0 : 1 + static_cast<int>(rng() % 60);
  return w;
}

TEST(Dense, ParseIsTheEnginesParseWithEveryLength) {
  std::mt19937 rng(2024);
  dense::ParseScratch scratch;
  int unusable_refused = 0;
  for (int round = 0; round < 400; ++round) {
    const Shape shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
    const std::vector<std::uint8_t> data = generate(shape, rng() % 1500, rng);
    const std::vector<ParseCell> cells = searched_cells(data);
    const bool with_zeros = round % 2 == 1;
    Weights w = random_code(rng, with_zeros ? 1 : 0);
    Depths depths{};
    ASSERT_TRUE(dense::code_depths(w, depths));
    std::vector<Token> tokens;
    const std::int64_t bits = dense::parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens);

    // The engine's parse, on cells fresh from the search (so it offers every
    // length), priced by the same code; symbols without a code cost so much
    // that it takes one only where nothing else covers a byte.
    std::vector<ParseCell> engine_cells = cells;
    for (int s = 0; s < NUM_SYMBOLS; ++s) code_length[s] = w[s] != 0 ? depths[s] : 1 << 20;
    run_cost = code_length[SYM_RUN] + RUN_LENGTH_BITS;
    std::vector<Token> engine_tokens;
    parse_stream(engine_cells, engine_tokens);
    if (bits < 0) {
      ASSERT_GE(engine_cells[0].cost, 1 << 20) << "round " << round;
      ++unusable_refused;
      continue;
    }
    ASSERT_EQ(tokens, engine_tokens) << "round " << round;
    ASSERT_EQ(bits, engine_cells[0].cost) << "round " << round;
    ASSERT_EQ(bits, dense::token_bits(tokens, depths)) << "round " << round;
    const Counts counts = dense::count_symbols(std::span(&tokens, 1));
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
  dense::ParseScratch scratch;
  std::vector<Token> tokens;
  Weights w{};
  w['A'] = 1;
  w['B'] = 50;
  w['C'] = 50;
  w[SYM_RUN] = 100;
  Depths depths{};
  ASSERT_TRUE(dense::code_depths(w, depths));
  ASSERT_EQ(depths['A'], 3);
  ASSERT_EQ(depths[SYM_RUN], 1);
  EXPECT_EQ(dense::parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens), 3 + 1 + 5);
  EXPECT_EQ(tokens, (std::vector<Token>{'A', SYM_RUN, 1}));
  w[SYM_RUN] = 0;
  ASSERT_TRUE(dense::code_depths(w, depths));
  EXPECT_EQ(dense::parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens), 4 * depths['A']);
  EXPECT_EQ(tokens, (std::vector<Token>{'A', 'A', 'A', 'A'}));
  w['A'] = 0;
  ASSERT_TRUE(dense::code_depths(w, depths));
  EXPECT_EQ(dense::parse_stream_under(cells, dense::prices_of(w, depths), scratch, tokens), -1);
}

// The weight table stored in a packed stream and the token lists its bits
// hold, read back with the codes of the engine's construction.
struct ReadBack {
  Weights weights{};
  std::vector<std::vector<Token>> token_lists;
};

ReadBack read_back(const std::vector<std::uint8_t>& packed, std::span<const std::span<const std::uint8_t>> streams) {
  ReadBack back;
  std::size_t at = 0;
  for (int i = 0; i < NUM_SYMBOLS;) {
    const int b = packed[at++];
    if (b > TABLE_PLAIN_MAX) {
      const int count = (b & 31) + 1;
      const int v = packed[at++];
      for (int k = 0; k < count; ++k) back.weights[i++] = v;
    } else {
      back.weights[i++] = b;
    }
  }
  const std::size_t dir_start = ((at + 1) & ~std::size_t{1}) + 2;
  symbol_weights = back.weights;
  EXPECT_TRUE(build_code_tree());
  assign_codes();
  std::map<std::pair<int, std::uint32_t>, int> by_code;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (back.weights[s] != 0) by_code[{symbol_codes[s].length, symbol_codes[s].bits}] = s;
  }
  free_code_tree();
  for (std::size_t k = 0; k < streams.size(); ++k) {
    std::size_t pos = dir_start + (static_cast<std::size_t>(packed[dir_start + 4 * k]) << 8 | packed[dir_start + 4 * k + 1]);
    int bit = 0;
    auto get_bits = [&](int n) {
      std::uint32_t value = 0;
      for (int i = 0; i < n; ++i) {
        value = value << 1 | ((packed[pos] >> bit) & 1u);
        if (++bit == 8) {
          bit = 0;
          ++pos;
        }
      }
      return value;
    };
    std::vector<Token> tokens;
    std::size_t produced = 0;
    while (produced < streams[k].size()) {
      int length = 0;
      std::uint32_t code = 0;
      auto found = by_code.find({0, 0});
      while (found == by_code.end()) {
        code = code << 1 | get_bits(1);
        found = by_code.find({++length, code});
        if (length > 32) {
          ADD_FAILURE() << "no code";
          return back;
        }
      }
      const int symbol = found->second;
      tokens.push_back(static_cast<Token>(symbol));
      if (symbol < SYM_RUN) {
        produced += 1;
      } else if (symbol == SYM_RUN) {
        const auto value = static_cast<Token>(get_bits(RUN_LENGTH_BITS));
        tokens.push_back(value);
        produced += static_cast<std::size_t>(value) + MIN_RUN;
      } else {
        const int width = position_width_at(static_cast<std::int64_t>(produced));
        tokens.push_back(static_cast<Token>(width));
        tokens.push_back(static_cast<Token>(get_bits(width)));
        produced += static_cast<std::size_t>(symbol - SYM_MATCH_BASE);
      }
    }
    back.token_lists.push_back(std::move(tokens));
  }
  return back;
}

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
// packed stream: the default encoder's own output, rewritten from the table
// and the tokens it holds, comes out byte for byte, and its size is what
// packed_size_of gives. Its exact objective is no larger (the default's
// parse is one the exact parse could choose).
TEST(Dense, CountedSizeIsTheDefaultPackedStreamsSize) {
  std::mt19937 rng(99);
  for (int round = 0; round < 150; ++round) {
    const auto data = generated_streams(round, rng, 1200);
    const auto streams = spans_of(data);
    std::vector<std::uint8_t> packed;
    ASSERT_GT(compress_streams(streams, packed), 0) << "round " << round;
    const ReadBack back = read_back(packed, streams);
    ASSERT_EQ(back.token_lists.size(), streams.size());
    ASSERT_EQ(write_with_weights(back.weights, streams, back.token_lists), packed) << "round " << round;
    ASSERT_EQ(dense::packed_size_of(back.weights, back.token_lists), static_cast<std::int64_t>(packed.size()))
        << "round " << round;
    std::vector<std::vector<Token>> exact;
    const auto cells = searched_streams(streams);
    EXPECT_LE(dense::exact_objective(cells, back.weights, exact), static_cast<std::int64_t>(packed.size()))
        << "round " << round;
  }
}

// E(W) is the size of the packed stream written with W and the parse under
// it, and that stream decodes to the input.
TEST(Dense, ExactObjectiveIsTheWrittenSize) {
  std::mt19937 rng(31);
  for (int round = 0; round < 120; ++round) {
    const auto data = generated_streams(round, rng, 1500);
    const auto streams = spans_of(data);
    const auto cells = searched_streams(streams);
    // A table from the counts of the default parse, shaped by a search, or
    // one with codes for every symbol.
    Weights w{};
    if (round % 2 == 0) {
      w = random_code(rng, 0);
    } else {
      std::vector<std::vector<Token>> first(streams.size());
      dense::ParseScratch scratch;
      Depths initial{};
      std::fill(initial.begin(), initial.begin() + SYM_RUN, INITIAL_LITERAL_COST);
      std::fill(initial.begin() + SYM_RUN, initial.end(), INITIAL_CODE_COST);
      for (std::size_t k = 0; k < cells.size(); ++k) {
        dense::parse_stream_under(cells[k], dense::prices_of(initial), scratch, first[k]);
      }
      const Counts counts = dense::count_symbols(first);
      dense::SearchBudget budget{300};
      w = dense::search_weights(counts, dense::default_weights(counts), static_cast<int>(streams.size()), budget);
    }
    std::vector<std::vector<Token>> tokens;
    const std::int64_t e = dense::exact_objective(cells, w, tokens);
    ASSERT_NE(e, OBJECTIVE_NONE) << "round " << round;
    const std::vector<std::uint8_t> written = write_with_weights(w, streams, tokens);
    ASSERT_EQ(static_cast<std::int64_t>(written.size()), e) << "round " << round;
    ASSERT_EQ(dense::packed_size_of(w, tokens), e) << "round " << round;
    ASSERT_TRUE(decodes_to(written, streams)) << "round " << round;
  }
}

TEST(Dense, ExactObjectiveRefusesTablesThatCannotCode) {
  const auto data = bytes_of("ABCABCABC");
  const std::span<const std::uint8_t> streams[] = {data};
  const auto cells = searched_streams(streams);
  std::vector<std::vector<Token>> tokens;
  Weights w{};
  w['A'] = w['B'] = 5;  // no code for C, and no match can cover the first one
  w[SYM_MATCH_BASE + 3] = 5;
  EXPECT_EQ(dense::exact_objective(cells, w, tokens), OBJECTIVE_NONE);
  w['C'] = 5;
  EXPECT_NE(dense::exact_objective(cells, w, tokens), OBJECTIVE_NONE);
  for (int s = 0; s < 130; ++s) w[s] = 255;  // sums past the bound
  EXPECT_EQ(dense::exact_objective(cells, w, tokens), OBJECTIVE_NONE);
}

void expect_dense_round_trip(const std::vector<std::vector<std::uint8_t>>& data, const std::string& what) {
  const auto streams = spans_of(data);
  const dense::DenseResult result = dense::dense_pack(searched_streams(streams));
  ASSERT_NE(result.size, OBJECTIVE_NONE) << what;
  ASSERT_EQ(result.token_lists.size(), data.size()) << what;
  ASSERT_TRUE(dense::weights_allowed(dense::count_symbols(result.token_lists), result.weights)) << what;
  const std::vector<std::uint8_t> written = write_with_weights(result.weights, streams, result.token_lists);
  ASSERT_EQ(static_cast<std::int64_t>(written.size()), result.size) << what;
  ASSERT_TRUE(decodes_to(written, streams)) << what;
  const std::int64_t table_end = dense::header_bytes(result.weights, static_cast<int>(data.size()));
  EXPECT_EQ(std::accumulate(result.stream_bytes.begin(), result.stream_bytes.end(), table_end), result.size) << what;
}

TEST(Dense, DensePackRoundTrips) {
  std::mt19937 rng(8);
  for (const Shape shape : ALL_SHAPES) {
    expect_dense_round_trip({generate(shape, 200 + rng() % 1300, rng)}, "shape " + std::to_string(static_cast<int>(shape)));
  }
  std::vector<std::vector<std::uint8_t>> many;
  for (int k = 0; k < 40; ++k) many.push_back(generate(Shape::Mixed, rng() % 120, rng));
  many[0].push_back(1);
  expect_dense_round_trip(many, "40 small streams");
  std::vector<std::vector<std::uint8_t>> all(MAX_STREAMS);
  for (auto& stream : all) stream = generate(Shape::Text, 1 + rng() % 20, rng);
  expect_dense_round_trip(all, "256 streams");
  expect_dense_round_trip({bytes_of("A")}, "one byte: a code of no bits");
  expect_dense_round_trip({std::vector<std::uint8_t>(3000, 0x4E)}, "one value repeated");
  expect_dense_round_trip({{}, bytes_of("ABABABAB"), {}}, "empty streams around one");
}

// On text-like input of a size where the table is a large share, the dense
// table must beat the default encoder: what the denser mode exists for.
TEST(Dense, SmallInputsGetSmaller) {
  std::mt19937 rng(12);
  for (int round = 0; round < 3; ++round) {
    const std::vector<std::vector<std::uint8_t>> data = {generate(Shape::Text, 600 + 300 * round, rng)};
    const auto streams = spans_of(data);
    std::vector<std::uint8_t> packed;
    ASSERT_GT(compress_streams(streams, packed), 0);
    const dense::DenseResult result = dense::dense_pack(searched_streams(streams));
    EXPECT_LT(result.size, static_cast<std::int64_t>(packed.size())) << "round " << round;
  }
}

}  // namespace
}  // namespace prgpack::engine::testing
