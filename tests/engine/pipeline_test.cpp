#include <gtest/gtest.h>

#include "plain_pack.h"
#include "support.h"

namespace prgpack::engine::testing {
namespace {

void expect_same_packed_stream(const std::vector<std::vector<std::uint8_t>>& data, const std::string& what) {
  std::vector<std::uint8_t> packed;
  ErrorCode code = NO_FAILURE;
  const std::int32_t size = compress(spans_of(data), packed, &code);
  const std::vector<std::uint8_t> plain = plain_pack(spans_of(data));
  ASSERT_GT(size, 0) << what << ": error " << static_cast<int>(code);
  ASSERT_EQ(packed, plain) << what;
}

// Every packed stream of the engine must be byte for byte the one that the
// plain transcription of the whole compression produces.
TEST(Pipeline, EngineMatchesPlainCompression) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 1500; ++round) {
    const std::size_t count = round % 10 == 0 ? 1 + rng() % 12 : 1 + rng() % 3;
    std::vector<std::vector<std::uint8_t>> data;
    std::string what = "round " + std::to_string(round) + ":";
    for (std::size_t k = 0; k < count; ++k) {
      const Shape shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
      const std::size_t size = round % 50 == 0 ? rng() % 2500 : rng() % 300;
      data.push_back(generate(shape, size, rng));
      what += " shape " + std::to_string(static_cast<int>(shape)) + " size " + std::to_string(size);
    }
    data[0].push_back(static_cast<std::uint8_t>(rng()));  // never all empty
    expect_same_packed_stream(data, what);
  }
}

// Inputs that stop the pass loop at very different points: converged after
// one pass, still changing late, a single symbol (a code of no bits).
TEST(Pipeline, EngineMatchesPlainCompressionOnFixedInputs) {
  std::mt19937 rng(7);
  const struct {
    const char* name;
    std::vector<std::vector<std::uint8_t>> data;
  } cases[] = {
      {"one byte", {bytes_of("A")}},
      {"AAAAB", {bytes_of("AAAAB")}},
      {"one value repeated", {std::vector<std::uint8_t>(3000, 0x4E)}},
      {"two-byte period", {generate(Shape::Periodic, 3000, rng)}},
      {"prefix recurring", {generate(Shape::PrefixRecurring, 3000, rng)}},
      {"random and text", {generate(Shape::Random, 2000, rng), generate(Shape::Text, 2000, rng)}},
      {"empty streams between", {{}, bytes_of("ABABABAB"), {}, bytes_of("xyzxyzxyz")}},
  };
  for (const auto& c : cases) expect_same_packed_stream(c.data, c.name);
}

}  // namespace
}  // namespace prgpack::engine::testing
