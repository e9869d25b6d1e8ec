#include <gtest/gtest.h>

#include "support.h"
#include "writer_support.h"

namespace prgpack::engine::testing {
namespace {

std::vector<std::int32_t> calls;
void record(std::int32_t value, void*) { calls.push_back(value); }

// Packs the streams, then unpacks every one of them and compares.
void expect_round_trip(const std::vector<std::vector<std::uint8_t>>& data) {
  std::vector<std::uint8_t> packed;
  ErrorCode code = NO_FAILURE;
  const std::int32_t size = compress(spans_of(data), packed, &code);
  ASSERT_GT(size, 0) << "error " << static_cast<int>(code);
  ASSERT_EQ(static_cast<std::size_t>(size), packed.size());
  ASSERT_EQ(stream_count(packed), static_cast<std::int32_t>(data.size()));
  for (std::size_t k = 0; k < data.size(); ++k) {
    std::vector<std::uint8_t> out;
    ASSERT_EQ(decompress(packed, static_cast<std::int32_t>(k), out, &code), static_cast<std::int32_t>(data[k].size()))
        << "stream " << k << " error " << static_cast<int>(code);
    ASSERT_EQ(out, data[k]) << "stream " << k;
  }
}

TEST(Passes, LaterSmallerPassIsKept) {
  // The first pass codes AAAAB as literal, run, literal (34 bytes); the second
  // pass's costs make five literals cheaper, and later passes only tie with it.
  const auto data = bytes_of("AAAAB");
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(compress_one(data, packed), 31);
  const std::vector<std::uint8_t> expected = {
      0xFF, 0x00, 0xFF, 0x00, 0x00, 0xE0, 0xFF, 0x40, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
      0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFD, 0x00,  // code table: 65 weighs 255, 66 weighs 64
      0x00, 0x0A,                                      // space word
      0x00, 0x04, 0x00, 0x05,                          // directory
      0x0F};                                           // 1 1 1 1 0
  EXPECT_EQ(packed, expected);

  // The same two passes step by step: the second pass is priced by the
  // first pass's code, which makes five literals the cheapest coding.
  auto cells = searched_cells(data);
  Prices prices = initial_prices();
  std::vector<Token> tokens[1];
  for (int pass = 0; pass < 2; ++pass) {
    parse_stream(cells, prices, tokens[0]);
    CodeTree tree;
    CodeBook codes;
    ASSERT_TRUE(build_code_tree(count_symbol_weights(tokens), tree));
    assign_codes(tree, codes, prices.symbol);
  }
  EXPECT_EQ(tokens[0], (std::vector<Token>{65, 65, 65, 65, 66}));
  // Costs left by the last pass: absent symbols cost 20, the run cost stays 15.
  EXPECT_EQ(prices.symbol[65], 1);
  EXPECT_EQ(prices.symbol[256], ABSENT_SYMBOL_COST);
  EXPECT_EQ(prices.run, 15);
}

TEST(Passes, StreamCountLimit) {
  std::vector<std::vector<std::uint8_t>> data(256);
  for (std::size_t k = 0; k < data.size(); ++k) data[k] = {static_cast<std::uint8_t>(k), 1, 2, 3};
  expect_round_trip(data);

  data.emplace_back(3, std::uint8_t{9});
  calls.clear();
  PackContext context;
  context.options.progress = record;
  std::vector<std::uint8_t> packed;
  ErrorCode code = NO_FAILURE;
  EXPECT_EQ(compress(context, spans_of(data), packed, &code), -1);
  EXPECT_EQ(code, PACK_TOO_MANY_FILES);
  EXPECT_TRUE(calls.empty());
}

TEST(Passes, NothingToCode) {
  std::vector<std::uint8_t> packed;
  ErrorCode code = NO_FAILURE;
  EXPECT_EQ(compress({}, packed, &code), -1);
  EXPECT_EQ(code, PACK_NO_DATA);
  const std::vector<std::vector<std::uint8_t>> empty(3);
  EXPECT_EQ(compress(spans_of(empty), packed, &code), -1);
  EXPECT_EQ(code, PACK_NO_DATA);
}

TEST(Passes, OversizedStreamStillSearchedAndReported) {
  const std::vector<std::vector<std::uint8_t>> data = {std::vector<std::uint8_t>(65536, 0x4E)};
  calls.clear();
  PackContext context;
  context.options.progress = record;
  std::vector<std::uint8_t> packed;
  ErrorCode code = NO_FAILURE;
  EXPECT_EQ(compress(context, spans_of(data), packed, &code), -1);
  EXPECT_EQ(code, PACK_INPUT_TOO_BIG);
  ASSERT_EQ(calls.size(), 65536u / 128 + 1);
  EXPECT_EQ(calls.back(), PROGRESS_DONE);
}

// A refusal is an Error with the code and the code's text, which the tools
// print as they are; it names no program (the engine knows none).
TEST(Passes, RefusalsCarryTheirCodesText) {
  const std::vector<std::vector<std::uint8_t>> too_many(257, std::vector<std::uint8_t>{1});
  const std::vector<std::vector<std::uint8_t>> nothing(2);
  const std::vector<std::vector<std::uint8_t>> too_long = {std::vector<std::uint8_t>(65536, 0x4E)};
  const struct {
    const char* name;
    const std::vector<std::vector<std::uint8_t>>& data;
    ErrorCode code;
    const char* text;
  } cases[] = {
      {"257 streams", too_many, PACK_TOO_MANY_FILES, "Too many files"},
      {"only empty streams", nothing, PACK_NO_DATA, "Nothing to compress"},
      {"a stream of 65536 bytes", too_long, PACK_INPUT_TOO_BIG, "Input file too big"},
  };
  for (const auto& c : cases) {
    PackContext context;
    const Result<std::vector<std::uint8_t>> packed = compress_streams(context, spans_of(c.data));
    ASSERT_FALSE(packed.ok()) << c.name;
    EXPECT_EQ(packed.error().code, c.code) << c.name;
    EXPECT_EQ(packed.error().message, c.text) << c.name;
    EXPECT_FALSE(packed.error().names_program()) << c.name;
  }
}

TEST(Passes, RoundTripsOverGeneratedInputs) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::size_t count = 1 + rng() % (round % 5 == 0 ? 40 : 4);
    std::vector<std::vector<std::uint8_t>> data;
    for (std::size_t k = 0; k < count; ++k) {
      const Shape shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
      data.push_back(generate(shape, rng() % 6000, rng));
    }
    data[0].push_back(1);  // never all empty
    expect_round_trip(data);
  }
}

TEST(Passes, RoundTripsOfLargeAdversarialStreams) {
  std::mt19937 rng(99);
  expect_round_trip({std::vector<std::uint8_t>(65535, 0)});
  expect_round_trip({generate(Shape::Periodic, 65535, rng)});
  expect_round_trip({generate(Shape::PrefixRecurring, 65535, rng)});
  // Near-random bytes give a flat table whose weights would sum past the
  // tree construction's bound without rescaling.
  expect_round_trip({generate(Shape::Random, 20000, rng), generate(Shape::Runs, 3000, rng)});
}

}  // namespace
}  // namespace prgpack::engine::testing
