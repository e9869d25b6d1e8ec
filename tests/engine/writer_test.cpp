#include <gtest/gtest.h>

#include "support.h"
#include "writer_support.h"

namespace prgpack::engine::testing {
namespace {

// One pass's steps from the token lists on: weights, tree, codes and the
// next prices, the bit streams, the layout, and the packed stream written
// into a buffer that starts out filled with `fill`.
struct Pass {
  CodeBook codes;
  CostTable code_length;
  std::vector<std::uint8_t> packed;
};

Pass write_pass(std::span<const std::vector<Token>> tokens, std::span<const std::span<const std::uint8_t>> streams,
                std::uint8_t fill) {
  Pass pass;
  const WeightTable weights = count_symbol_weights(tokens);
  CodeTree tree;
  EXPECT_TRUE(build_code_tree(weights, tree));
  assign_codes(tree, pass.codes, pass.code_length);
  const StoredCodes stored = stored_codes(pass.codes);
  std::vector<std::vector<std::uint8_t>> bit_streams(tokens.size());
  for (std::size_t k = 0; k < tokens.size(); ++k) encode_stream(stored, tokens[k], bit_streams[k]);
  PackedLayout layout;
  EXPECT_TRUE(lay_out_packed(weights, tree, bit_streams, streams, layout).ok());
  pass.packed.assign(layout.size, fill);
  write_packed(layout, bit_streams, pass.packed);
  return pass;
}

TEST(Writer, FiveBytesWithARun) {
  const auto data = bytes_of("AAAAB");
  const std::span<const std::uint8_t> streams[] = {data};
  const std::vector<Token> tokens[] = {{65, 256, 1, 66}};
  const Pass pass = write_pass(tokens, streams, 0xAA);  // the pad byte must not keep what the buffer held
  const std::vector<std::uint8_t> expected = {
      0xFF, 0x00, 0xFF, 0x00, 0x00, 0xE1, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
      0xFC, 0x00, 0xE0, 0xFF, 0xFF, 0x00, 0xFF, 0x00,  // code table
      0x00,                                            // pad
      0x00, 0x0E,                                      // space word
      0x00, 0x04, 0x00, 0x05,                          // directory
      0x81, 0x03};                                     // bits
  EXPECT_EQ(pass.packed, expected);
  // The next pass is priced by this pass's code.
  EXPECT_EQ(pass.code_length[256], 1);
  EXPECT_EQ(pass.code_length[65], 2);
  EXPECT_EQ(pass.code_length[66], 2);
  EXPECT_EQ(pass.code_length[67], ABSENT_SYMBOL_COST);
}

TEST(Writer, CodeTableCoding) {
  WeightTable symbol_weights{};
  for (int s = 40; s <= 44; ++s) symbol_weights[s] = 5;
  symbol_weights[100] = symbol_weights[101] = 255;
  symbol_weights[200] = symbol_weights[201] = 7;
  std::array<std::uint8_t, MAX_CODE_TABLE> out;
  const std::size_t length = write_code_table(symbol_weights, out);
  const std::vector<std::uint8_t> expected = {0xFF, 0x00, 0xE7, 0x00, 0xE4, 0x05, 0xFF, 0x00, 0xF6, 0x00,
                                              0xE1, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                              0x07, 0x07, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xF6, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length)), expected);

  // A weight of 224 or more always takes a repeat pair, even alone.
  symbol_weights.fill(0);
  symbol_weights[0] = 230;
  EXPECT_EQ(write_code_table(symbol_weights, out), 2u + 10u * 2u);
  EXPECT_EQ(out[0], 0xE0);
  EXPECT_EQ(out[1], 230);
}

TEST(Writer, StreamSizeLimits) {
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> data(65535);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  ErrorCode code = NO_FAILURE;
  EXPECT_GT(compress_one(data, packed, &code), 0);
  EXPECT_EQ(code, NO_FAILURE);

  data.push_back(1);
  EXPECT_EQ(compress_one(data, packed, &code), -1);
  EXPECT_EQ(code, PACK_INPUT_TOO_BIG);
}

TEST(Writer, StreamsMayEndButNotBeginPastTheLimit) {
  std::mt19937 rng(7);
  const auto a = generate(Shape::Random, 60000, rng);
  const auto b = generate(Shape::Random, 60000, rng);
  const auto c = generate(Shape::Random, 10, rng);
  std::vector<std::uint8_t> packed;
  const std::span<const std::uint8_t> two[] = {a, b};
  EXPECT_GT(compress(two, packed), 65535);
  const std::span<const std::uint8_t> three[] = {a, b, c};
  ErrorCode code = NO_FAILURE;
  EXPECT_EQ(compress(three, packed, &code), -1);
  EXPECT_EQ(code, PACK_OUTPUT_TOO_BIG);
}

TEST(Writer, StreamsWithoutBits) {
  // One symbol in all: a single-leaf tree, so "A" takes no bits at all, and
  // neither does the empty stream; both entries point where the next begins.
  const auto a = bytes_of("A");
  const std::vector<std::uint8_t> empty;
  const std::span<const std::uint8_t> streams[] = {a, empty, a};
  std::vector<std::uint8_t> packed;
  const std::int32_t size = compress(streams, packed);
  ASSERT_GT(size, 0);
  const std::size_t dir_start = packed.size() - 12;  // three entries and no bits behind them
  const std::vector<std::uint8_t> directory(packed.begin() + static_cast<std::ptrdiff_t>(dir_start), packed.end());
  EXPECT_EQ(directory, (std::vector<std::uint8_t>{0, 12, 0, 1, 0, 12, 0, 0, 0, 12, 0, 1}));
  EXPECT_EQ(packed[dir_start - 2], 0);
  EXPECT_EQ(packed[dir_start - 1], 18);  // space word: no internal node, 6 per stream
}

}  // namespace
}  // namespace prgpack::engine::testing
