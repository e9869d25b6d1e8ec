#include <gtest/gtest.h>

#include "support.h"

namespace prgpack::engine::testing {
namespace {

// Search and parse one stream with the first pass's costs.
std::vector<Token> parse_first_pass(std::span<const std::uint8_t> data, std::vector<ParseCell>& cells) {
  cells = searched_cells(data);
  std::vector<Token> tokens;
  parse_stream(cells, initial_prices(), tokens);
  return tokens;
}

struct ParseCase {
  const char* name;
  std::vector<std::uint8_t> input;
  std::vector<Token> tokens;
};

TEST(Parse, TokensOfSmallExamples) {
  const ParseCase cases[] = {
      {"empty stream", {}, {}},
      {"one byte", bytes_of("A"), {65}},
      {"literal then run of 3", bytes_of("AAAA"), {65, 256, 1}},
      {"match wins a tie with the literal", bytes_of("AABAABA"), {65, 65, 66, 257, 4, 0, 65}},
      {"run of 33 then match of 6", std::vector<std::uint8_t>(40, 'A'), {65, 256, 31, 260, 5, 28}},
      {"run of 9", std::vector<std::uint8_t>(10, 'A'), {65, 256, 7}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ParseCell> cells;
    EXPECT_EQ(parse_first_pass(c.input, cells), c.tokens);
    EXPECT_EQ(cells.back().cost, 0);
  }
}

TEST(Parse, CostsAndChoices) {
  std::vector<ParseCell> cells;
  parse_first_pass(bytes_of("AAAA"), cells);
  EXPECT_EQ(cells[3].cost, 7);
  EXPECT_EQ(cells[2].cost, 14);  // the literal (14) beats the run of 2 (15)
  EXPECT_EQ(cells[2].choice, CHOICE_LITERAL);
  EXPECT_EQ(cells[1].cost, 15);
  EXPECT_EQ(cells[1].choice, CHOICE_RUN);
  EXPECT_EQ(cells[0].cost, 22);

  parse_first_pass(bytes_of("AABAABA"), cells);
  EXPECT_EQ(cells[3].choice, CHOICE_MATCH);
  EXPECT_EQ(cells[3].cost, 21);
  EXPECT_EQ(cells[4].choice, CHOICE_MATCH);
  EXPECT_EQ(cells[4].cost, 14);

  parse_first_pass(std::vector<std::uint8_t>(40, 'A'), cells);
  EXPECT_EQ(cells[34].choice, CHOICE_MATCH);  // run of 6 and match of 6 both cost 15
  EXPECT_EQ(cells[34].cost, 15);
}

TEST(Parse, LongerLengthWinsEqualCost) {
  std::vector<ParseCell> cells;
  parse_first_pass(std::vector<std::uint8_t>(10, 'A'), cells);
  EXPECT_EQ(cells[4].match_length, 4);  // lengths 3 and 4 both cost 28

  parse_first_pass(bytes_of("ABAAAABA"), cells);
  EXPECT_EQ(cells[3].run_length, 3);  // lengths 2 and 3 both cost 14 before the run cost
  EXPECT_EQ(cells[3].choice, CHOICE_LITERAL);
  EXPECT_EQ(cells[3].cost, 28);
}

// Cells as a search could leave them: a run of 10 at position 0 and a match
// reaching the end from position 4.
std::vector<ParseCell> run_then_match_cells() {
  std::vector<ParseCell> cells(13, ParseCell{0, 0, -1, -1, 0, 4, 'A'});
  cells[0].run_length = 10;
  cells[4].match_length = 8;
  return cells;
}

TEST(Parse, LaterPassesOfferOnlyTheKeptLengths) {
  std::vector<Token> tokens;
  auto cells = run_then_match_cells();
  Prices prices;
  prices.symbol.fill(20);
  prices.symbol[8 + SYM_MATCH_BASE] = 1;
  prices.run = 15;
  EXPECT_TRUE(parse_stream(cells, prices, tokens));
  ASSERT_EQ(cells[0].run_length, 4);  // the run that ends where the cheap match starts

  // Costs under which a fresh run of 10 is kept whole: this pass may only
  // choose among lengths 2 to 4.
  prices.symbol.fill(1);
  prices.run = 1;
  auto fresh = run_then_match_cells();
  parse_stream(fresh, prices, tokens);
  ASSERT_EQ(fresh[0].run_length, 10);
  parse_stream(cells, prices, tokens);
  EXPECT_EQ(cells[0].run_length, 4);
}

// The passes' parse into a buffer, which tallies its tokens as it writes
// them: the tokens, the narrowing and the cells of parse_stream, and the
// tally of what it wrote (the symbols count_symbols counts, the bits
// token_bits counts), pass after pass under changing prices.
TEST(Parse, IntoABufferGivesParseStreamsResultAndTalliesIt) {
  std::mt19937 rng(77);
  for (int round = 0; round < 120; ++round) {
    const Shape shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
    const auto data = generate(shape, rng() % 3000, rng);
    std::vector<ParseCell> plain_cells = searched_cells(data);
    std::vector<ParseCell> cells = plain_cells;
    std::vector<Token> buffer(data.size() + 3, Token{-7});  // what the parse writes over
    Prices prices = initial_prices();
    for (int pass = 0; pass < 4; ++pass) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " shape " << static_cast<int>(shape) << " pass " << pass);
      std::vector<Token> expected;
      const bool narrowed = parse_stream(plain_cells, prices, expected);
      TokenTally tally;
      const ParsedStream parsed = parse_stream_into(cells, prices, buffer, tally);
      ASSERT_EQ(parsed.narrowed, narrowed);
      ASSERT_EQ(std::vector<Token>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(parsed.tokens)), expected);
      ASSERT_EQ(buffer[data.size()], Token{-7});  // nothing behind the stream's size
      for (std::size_t p = 0; p < data.size(); ++p) {
        ASSERT_TRUE(cells[p].run_length == plain_cells[p].run_length &&
                    cells[p].match_length == plain_cells[p].match_length && cells[p].choice == plain_cells[p].choice)
            << "position " << p;
      }
      const SymbolCounts counts = count_symbols(std::span(&expected, 1));
      for (int symbol = 0; symbol < NUM_SYMBOLS; ++symbol) ASSERT_EQ(tally.counts[symbol], counts[symbol]) << symbol;
      CostTable lengths;
      for (int symbol = 0; symbol < NUM_SYMBOLS; ++symbol) lengths[symbol] = 1 + static_cast<int>(rng() % 22);
      ASSERT_EQ(tally_bits(tally, lengths), token_bits(expected, lengths));
      // The next pass's prices: arbitrary code lengths.
      for (int symbol = 0; symbol < NUM_SYMBOLS; ++symbol) prices.symbol[symbol] = 1 + static_cast<int>(rng() % 20);
    }
  }
}

}  // namespace
}  // namespace prgpack::engine::testing
