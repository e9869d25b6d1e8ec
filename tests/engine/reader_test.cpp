#include <gtest/gtest.h>

#include "support.h"

namespace prgpack::engine::testing {
namespace {

// Writes bits the way the format stores them: each byte from its lowest bit,
// each field from its highest.
struct TestBits {
  std::vector<std::uint8_t> bytes;
  int used = 8;
  void put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used);
      ++used;
    }
  }
};

// A token of a hand-made stream: a symbol and, for runs and matches, the
// field behind it.
struct RawToken {
  int symbol;
  std::uint32_t field = 0;
  int field_bits = 0;
};

struct RawStream {
  std::uint16_t unpacked_size;
  std::vector<RawToken> tokens;
};

// Builds a packed stream from weights and streams, with the engine's code.
std::vector<std::uint8_t> make_packed(const std::vector<std::pair<int, int>>& weights,
                                      const std::vector<RawStream>& streams) {
  WeightTable symbol_weights{};
  for (const auto& [symbol, weight] : weights) symbol_weights[symbol] = weight;
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  std::vector<std::uint8_t> out(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(
                                                                     write_code_table(symbol_weights, table)));
  CodeTree tree;
  EXPECT_TRUE(build_code_tree(symbol_weights, tree));
  CodeBook symbol_codes;
  CostTable code_length;
  assign_codes(tree, symbol_codes, code_length);
  if (out.size() % 2 != 0) out.push_back(0);
  out.insert(out.end(), {0, 0});  // space word, never read
  const std::size_t dir_start = out.size();
  out.resize(out.size() + 4 * streams.size());
  for (std::size_t k = 0; k < streams.size(); ++k) {
    const std::size_t offset = out.size() - dir_start;
    out[dir_start + 4 * k] = static_cast<std::uint8_t>(offset >> 8);
    out[dir_start + 4 * k + 1] = static_cast<std::uint8_t>(offset);
    out[dir_start + 4 * k + 2] = static_cast<std::uint8_t>(streams[k].unpacked_size >> 8);
    out[dir_start + 4 * k + 3] = static_cast<std::uint8_t>(streams[k].unpacked_size);
    TestBits bits;
    for (const RawToken& token : streams[k].tokens) {
      bits.put(symbol_codes[token.symbol].bits, symbol_codes[token.symbol].length);
      bits.put(token.field, token.field_bits);
    }
    out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
  }
  return out;
}

RawToken lit(int byte) { return RawToken{byte}; }
RawToken run(int value) { return RawToken{SYM_RUN, static_cast<std::uint32_t>(value), RUN_LENGTH_BITS}; }
RawToken match(int length, int source, int width) {
  return RawToken{length + SYM_MATCH_BASE, static_cast<std::uint32_t>(source), width};
}

const std::vector<std::pair<int, int>> SMALL_CODE = {{'a', 3}, {'b', 3}, {'c', 2}, {SYM_RUN, 2}, {257, 1}, {260, 1}};

TEST(Reader, SingleLeafStreamsTakeNoBits) {
  const auto packed = make_packed({{'Z', 1}}, {{5, {lit('Z'), lit('Z'), lit('Z'), lit('Z'), lit('Z')}}});
  std::vector<std::uint8_t> out;
  ASSERT_EQ(decompress(packed, 0, out), 5);
  EXPECT_EQ(out, bytes_of("ZZZZZ"));
  EXPECT_EQ(packed.size() % 2, 0u);  // the directory entry is the last thing stored
}

TEST(Reader, RunsRepeatThePreviousByte) {
  const auto packed = make_packed(SMALL_CODE, {{3, {lit('a'), run(0)}}, {34, {lit('b'), run(31)}}});
  std::vector<std::uint8_t> out;
  ASSERT_EQ(decompress(packed, 0, out), 3);
  EXPECT_EQ(out, bytes_of("aaa"));
  ASSERT_EQ(decompress(packed, 1, out), 34);
  EXPECT_EQ(out, std::vector<std::uint8_t>(34, 'b'));
}

TEST(Reader, PositionWidthFollowsTheOutputLength) {
  // 18 literals, then a match read with 4 bits; 19 literals, then 5 bits;
  // 35 literals, then 6 bits.
  for (const auto& [before, width] : std::vector<std::pair<int, int>>{{18, 4}, {19, 5}, {35, 6}}) {
    SCOPED_TRACE(before);
    RawStream stream{static_cast<std::uint16_t>(before + 3), {}};
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < before; ++i) {
      const int byte = "abc"[i % 3];
      stream.tokens.push_back(lit(byte));
      expected.push_back(static_cast<std::uint8_t>(byte));
    }
    stream.tokens.push_back(match(3, 1, width));
    expected.insert(expected.end(), {'b', 'c', 'a'});
    std::vector<std::uint8_t> out;
    ASSERT_EQ(decompress(make_packed(SMALL_CODE, {stream}), 0, out), before + 3);
    EXPECT_EQ(out, expected);
  }
}

TEST(Reader, CopiesMayOverlapTheirOwnOutput) {
  const auto packed = make_packed(SMALL_CODE, {{8, {lit('a'), lit('b'), match(6, 0, 4)}}});
  std::vector<std::uint8_t> out;
  ASSERT_EQ(decompress(packed, 0, out), 8);
  EXPECT_EQ(out, bytes_of("abababab"));
}

TEST(Reader, CodeTableRepeatPairs) {
  // E0 07: one weight of 7; F0 00: 17 zeros; E0 E6: a lone weight of 230.
  std::vector<std::uint8_t> packed = {0xE0, 0x07};
  for (int i = 0; i < 9; ++i) packed.insert(packed.end(), {0xFF, 0x00});  // 288 zeros
  packed.insert(packed.end(), {0xF0, 0x00, 0xE0, 0xE6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // 17 zeros, 230, 14 zeros
  packed.push_back(0x00);                    // pad: the table is 37 bytes long
  packed.insert(packed.end(), {0x00, 0x00}); // space word
  packed.insert(packed.end(), {0x00, 0x04, 0x00, 0x01, 0x00});
  std::vector<std::uint8_t> out;
  // Symbol 0 (weight 7) is the left leaf: the bit 0 decodes the literal 0.
  DecodeContext context;
  ASSERT_EQ(decompress(context, packed, 0, out), 1);
  EXPECT_EQ(out, std::vector<std::uint8_t>{0});
  const WeightTable& symbol_weights = context.tables->weights;
  EXPECT_EQ(symbol_weights[0], 7);
  EXPECT_EQ(symbol_weights[1], 0);
  EXPECT_EQ(symbol_weights[306], 230);
  EXPECT_EQ(symbol_weights[305], 0);
  EXPECT_EQ(symbol_weights[307], 0);
}

TEST(Reader, DecodesOnlyTheChosenStream) {
  const auto packed = make_packed(SMALL_CODE, {{2, {lit('a'), lit('b')}}, {4, {lit('c'), run(0), lit('a')}},
                                               {1, {lit('b')}}});
  ASSERT_EQ(stream_count(packed), 3);
  std::vector<std::uint8_t> out;
  ASSERT_EQ(decompress(packed, 1, out), 4);
  EXPECT_EQ(out, bytes_of("ccca"));
}

TEST(Reader, StreamBytesFollowTheDirectory) {
  // With this code a and b take 2 bits, c and the run 3: 4 bits, none (an
  // empty stream), 3 + 3 + 5 bits, 2 bits.
  const auto packed = make_packed(SMALL_CODE, {{2, {lit('a'), lit('b')}}, {0, {}}, {4, {lit('c'), run(2)}},
                                               {1, {lit('b')}}});
  std::vector<std::int32_t> bytes;
  ErrorCode code = NO_FAILURE;
  ASSERT_EQ(stream_bytes(packed, bytes, &code), 4);
  EXPECT_EQ(code, NO_FAILURE);
  EXPECT_EQ(bytes, (std::vector<std::int32_t>{1, 0, 2, 1}));

  // The engine's own packed streams: the bit streams fill all that follows
  // the directory.
  std::mt19937 rng(12);
  const std::vector<std::vector<std::uint8_t>> data = {generate(Shape::Text, 900, rng), {},
                                                       generate(Shape::Runs, 400, rng), generate(Shape::Random, 50, rng)};
  std::vector<std::span<const std::uint8_t>> streams(data.begin(), data.end());
  std::vector<std::uint8_t> engine_packed;
  ASSERT_GT(compress(streams, engine_packed), 0);
  ASSERT_EQ(stream_bytes(engine_packed, bytes), 4);
  EXPECT_EQ(bytes[1], 0);
  std::int64_t sum = 0;
  for (const std::int32_t b : bytes) sum += b;
  // Behind the directory: the table, the pad byte, the space word, 4 entries.
  const std::size_t directory_end = engine_packed.size() - static_cast<std::size_t>(sum);
  EXPECT_EQ(directory_end % 2, 0u);
  EXPECT_EQ((engine_packed[directory_end - 16] << 8 | engine_packed[directory_end - 15]), 16);

  // Streams out of order or past the end, and a damaged table, say so.
  auto backwards = packed;
  const std::size_t dir_start = packed.size() - 4 - 4 * 4;  // 4 bytes of bits
  backwards[dir_start + 9] = 0x20;  // stream 2 begins behind stream 3
  auto past_end = packed;
  past_end[dir_start + 13] = 0x40;
  for (const auto& damaged : {backwards, past_end, std::vector<std::uint8_t>(packed.begin(), packed.begin() + 20)}) {
    EXPECT_EQ(stream_bytes(damaged, bytes, &code), -1);
    EXPECT_EQ(code, PACK_DAMAGED);
    EXPECT_TRUE(bytes.empty());
  }
}

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> packed;
  std::int32_t index;
  ErrorCode error;
};

std::vector<std::uint8_t> with_table_prefix(std::vector<std::uint8_t> table, std::vector<std::uint8_t> rest) {
  table.insert(table.end(), rest.begin(), rest.end());
  return table;
}

std::vector<std::uint8_t> all_zero_table() {
  std::vector<std::uint8_t> table;
  for (int i = 0; i < 10; ++i) table.insert(table.end(), {0xFF, 0x00});
  table.push_back(0x00);
  return table;  // 321 zeros
}

TEST(Reader, DamagedInputEndsInAnErrorCode) {
  const auto good = make_packed(SMALL_CODE, {{3, {lit('a'), lit('b'), lit('c')}}});
  const std::vector<std::uint8_t> truncated_bits(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 1));
  auto past_table = all_zero_table();
  past_table.back() = 0xE1;  // a pair for symbols 320 and 321
  past_table.push_back(0x05);
  WeightTable heavy_weights;
  heavy_weights.fill(255);
  std::array<std::uint8_t, MAX_CODE_TABLE> table;
  const std::vector<std::uint8_t> heavy_table(
      table.begin(), table.begin() + static_cast<std::ptrdiff_t>(write_code_table(heavy_weights, table)));

  const DamageCase cases[] = {
      {"empty input", {}, 0, PACK_DAMAGED},
      {"table cut short", {0xFF, 0x00, 0x05}, 0, PACK_DAMAGED},
      {"repeat pair past the last symbol", with_table_prefix(past_table, {0, 0, 0, 4, 0, 1, 0}), 0, PACK_DAMAGED},
      {"no present symbol", with_table_prefix(all_zero_table(), {0, 0, 0, 0, 4, 0, 1, 0}), 0, PACK_DAMAGED},
      {"weights the construction cannot merge", with_table_prefix(heavy_table, {0, 0, 0, 4, 0, 1, 0}), 0,
       PACK_DAMAGED},
      {"directory cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 5), 0, PACK_DAMAGED},
      {"stream number beyond the directory", good, 1, PACK_DAMAGED},
      {"negative stream number", good, -1, PACK_DAMAGED},
      {"bits past the end", truncated_bits, 0, PACK_DAMAGED},
      {"run as the first token", make_packed(SMALL_CODE, {{2, {run(0)}}}), 0, PACK_DAMAGED},
      {"source not below the output length", make_packed(SMALL_CODE, {{4, {lit('a'), match(3, 1, 4)}}}), 0,
       PACK_DAMAGED},
      {"run past the stated size", make_packed(SMALL_CODE, {{3, {lit('a'), run(2)}}}), 0, PACK_SIZE_MISMATCH},
      {"match past the stated size", make_packed(SMALL_CODE, {{5, {lit('a'), lit('b'), lit('c'), match(3, 0, 4)}}}),
       0, PACK_SIZE_MISMATCH},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    ErrorCode code = NO_FAILURE;
    EXPECT_EQ(decompress(c.packed, c.index, out, &code), -1);
    EXPECT_EQ(code, c.error);
    if (c.error == PACK_SIZE_MISMATCH) {
      EXPECT_FALSE(out.empty());
    }
  }
}

// The decoder's Errors carry the code and the code's text.
TEST(Reader, FailuresCarryTheirCodesText) {
  const auto short_of_bytes = make_packed(SMALL_CODE, {{3, {lit('a'), run(2)}}});
  const struct {
    const char* name;
    std::vector<std::uint8_t> packed;
    ErrorCode code;
    const char* text;
  } cases[] = {
      {"empty input", {}, PACK_DAMAGED, "Packed stream is damaged"},
      {"run past the stated size", short_of_bytes, PACK_SIZE_MISMATCH,
       "Unpacked size differs from the size in the directory"},
  };
  for (const auto& c : cases) {
    DecodeContext context;
    std::vector<std::uint8_t> out;
    const Status status = decompress_stream(context, c.packed, 0, out);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.error().code, c.code) << c.name;
    EXPECT_EQ(status.error().message, c.text) << c.name;
  }
  DecodeContext context;
  const Result<std::int32_t> count = packed_stream_count(context, std::vector<std::uint8_t>{0xFF, 0x00});
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error().message, "Packed stream is damaged");
}

TEST(Reader, EveryPrefixAndBitFlipOfAPackedStreamIsSafe) {
  std::mt19937 rng(5);
  const std::vector<std::vector<std::uint8_t>> data = {generate(Shape::Text, 700, rng), generate(Shape::Runs, 300, rng)};
  std::vector<std::uint8_t> packed;
  const std::span<const std::uint8_t> streams[] = {data[0], data[1]};
  ASSERT_GT(compress(streams, packed), 0);
  std::vector<std::uint8_t> out;
  for (std::size_t length = 0; length < packed.size(); ++length) {
    const std::span<const std::uint8_t> prefix(packed.data(), length);
    EXPECT_EQ(decompress(prefix, 1, out), -1) << length;
  }
  for (std::size_t bit = 0; bit < packed.size() * 8; ++bit) {
    auto damaged = packed;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    for (std::int32_t k = 0; k < 3; ++k) {
      if (decompress(damaged, k, out) >= 0) {
        EXPECT_LE(out.size(), 65535u);
      }
    }
  }
}

}  // namespace
}  // namespace prgpack::engine::testing

namespace prgpack::engine::testing {
namespace {

// The test build checks every index into the standard library's containers
// and spans, so that the prefixes above, which the decoder reads as spans
// inside a longer buffer, fail the tests on a read past their end (no
// sanitizer sees such a read: the bytes behind are the buffer's own).
TEST(Reader, TheTestBuildChecksEveryIndex) {
#if PRGPACK_TEST_ASSERTIONS
#ifndef _GLIBCXX_ASSERTIONS
  FAIL() << "built for the tests without _GLIBCXX_ASSERTIONS";
#endif
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  const std::span<const std::uint8_t> first_two = std::span(bytes).first(2);
  volatile std::size_t past = 2;
  EXPECT_DEATH(static_cast<void>(first_two[past]), "");
#else
  GTEST_SKIP() << "a build without the bounds assertions (PRGPACK_ASSERTIONS=OFF)";
#endif
}

}  // namespace
}  // namespace prgpack::engine::testing
