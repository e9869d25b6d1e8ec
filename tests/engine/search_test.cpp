/*
 * Checks the search's cells against hand-worked examples, the position width at its steps, and a
 * slow oracle on generated data, then checks the progress values of a whole compression. The cell
 * tests take one stream through searched_cells and read one cell per input position. The progress
 * test goes through compress instead, and its callback collects the values in a vector at
 * namespace scope.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "plain_search.h"
#include "support.h"

namespace prgpack::engine::testing {
namespace {

// Expected fields of the one cell at position. A length of -1 means there is no run or match. The
// source is then 0, which is also a real source, so only match_length tells the two apart.
struct CellCase {
  const char* name;
  std::vector<std::uint8_t> input;
  int position;
  int run_length;
  int match_length;
  int match_source;
  int position_width;
};

// From position 2 on there are 39 bytes equal to the one before, more than the 33 a run may cover.
std::vector<std::uint8_t> x_then_forty_a() {
  std::vector<std::uint8_t> v(41, 'A');
  v[0] = 'x';
  return v;
}

// The 70 values of a pass all differ, so position 70 has one source, 0. It lies 70 bytes back, so
// the cap of 66 ends the match, not the ban on overlap.
std::vector<std::uint8_t> zero_to_69_three_times() {
  std::vector<std::uint8_t> v;
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 70; ++i) v.push_back(static_cast<std::uint8_t>(i));
  }
  return v;
}

TEST(Search, CellsOfSmallExamples) {
  // A run counts the bytes from its position on that equal the byte before it, and needs two. A
  // match needs three and must end before its own position: in ABABABAB, position 2 could copy
  // only 2 bytes from source 0, while position 4 can copy 4.
  const CellCase cases[] = {
      {"single byte", bytes_of("A"), 0, -1, -1, 0, 4},
      {"first position", bytes_of("AAAA"), 0, -1, -1, 0, 4},
      {"one equal byte is no run", bytes_of("AAB"), 1, -1, -1, 0, 4},
      {"run to the end, copy would overlap", bytes_of("AAAA"), 1, 3, -1, 0, 4},
      {"run of two, copy too short", bytes_of("AAAA"), 2, 2, -1, 0, 4},
      {"last byte", bytes_of("AAAA"), 3, -1, -1, 0, 4},
      {"no run behind a different byte", x_then_forty_a(), 1, -1, -1, 0, 4},
      {"run capped at 33", x_then_forty_a(), 2, 33, -1, 0, 4},
      {"copy may not reach its position", bytes_of("ABABABAB"), 2, -1, -1, 0, 4},
      {"non-overlapping copy of 4", bytes_of("ABABABAB"), 4, -1, 4, 0, 4},
      {"non-overlapping copy of 3", bytes_of("ABABABAB"), 5, -1, 3, 1, 4},
      {"nearest source on equal length", bytes_of("ABCxABCyABC"), 8, -1, 3, 4, 4},
      {"match capped at 66", zero_to_69_three_times(), 70, -1, 66, 0, 7},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cells = searched_cells(c.input);
    const ParseCell& cell = cells[static_cast<std::size_t>(c.position)];
    EXPECT_EQ(cell.byte, c.input[static_cast<std::size_t>(c.position)]);
    EXPECT_EQ(cell.run_length, c.run_length);
    EXPECT_EQ(cell.match_length, c.match_length);
    EXPECT_EQ(cell.match_source, c.match_source);
    EXPECT_EQ(cell.position_width, c.position_width);
  }
}

// A match of at least 3 bytes that does not overlap starts at or below position - 3. At 18 the
// highest source is 15, which fits in 4 bits; at 19 it is 16, which needs 5. Each pair of
// boundaries sits on both sides of such a step.
TEST(Search, PositionWidthGrowsAtPowersOfTwoPlusThree) {
  const std::pair<int, int> boundaries[] = {{0, 4},     {18, 4},    {19, 5},     {34, 5},     {35, 6},
                                            {66, 6},    {67, 7},    {130, 7},    {131, 8},    {258, 8},
                                            {259, 9},   {1026, 10}, {1027, 11},  {4098, 12},  {4099, 13},
                                            {16386, 14}, {16387, 15}, {32770, 15}, {32771, 16}, {65534, 16}};
  std::vector<std::uint8_t> data(65535);
  std::iota(data.begin(), data.end(), 0);
  const auto cells = searched_cells(data);
  for (const auto& [position, width] : boundaries) {
    EXPECT_EQ(position_width_at(position), width) << position;
    EXPECT_EQ(cells[static_cast<std::size_t>(position)].position_width, width) << position;
  }
}

// The fast search must give exactly the plain algorithm's fields everywhere.
TEST(Search, FastSearchMatchesPlainSearch) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    for (const Shape shape : ALL_SHAPES) {
      // The first 250 rounds use 1 to 400 bytes, the last 50 up to 4000, for each shape. The fixed
      // seed lets a failing round come back on the next run.
      const std::size_t size = 1 + rng() % (round < 250 ? 400 : 4000);
      const auto data = generate(shape, size, rng);
      const auto fast = searched_cells(data);
      std::vector<ParseCell> plain(data.size() + 1, ParseCell{});
      plain_search_stream(data, plain);
      // The extra cell behind the data is left out of the comparison.
      for (std::size_t p = 0; p < data.size(); ++p) {
        const ParseCell& f = fast[p];
        const ParseCell& s = plain[p];
        ASSERT_TRUE(f.byte == s.byte && f.run_length == s.run_length && f.match_length == s.match_length &&
                    f.match_source == s.match_source && f.position_width == s.position_width)
            << "shape " << static_cast<int>(shape) << " size " << size << " position " << p << ": fast run "
            << int{f.run_length} << " match " << int{f.match_length} << "@" << f.match_source << ", plain run "
            << int{s.run_length} << " match " << int{s.match_length} << "@" << s.match_source;
      }
    }
  }
}

// Outlives each compression, so a case must clear it before it calls compress.
std::vector<std::int32_t> progress_calls;
void record_progress(std::int32_t value, void*) { progress_calls.push_back(value); }

struct ProgressCase {
  const char* name;
  std::vector<std::size_t> sizes;
  std::vector<std::int32_t> calls;
};

TEST(Search, ProgressValues) {
  // The expected values equal 999 * bytes before / total, rounded down, at the start of each
  // non-empty stream and every 128 bytes inside it, then 1000 at the end. For 100 and 300 bytes
  // the points are 0, 100, 228 and 356 of 400, giving 0, 249, 569 and 889.
  const ProgressCase cases[] = {
      {"one stream of 300 bytes", {300}, {0, 426, 852, 1000}},
      {"streams of 100 and 300 bytes", {100, 300}, {0, 249, 569, 889, 1000}},
      {"empty streams make no call", {0, 5, 0}, {0, 1000}},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<std::span<const std::uint8_t>> streams;
    for (const std::size_t size : c.sizes) data.emplace_back(size, std::uint8_t{'q'});
    for (const auto& d : data) streams.emplace_back(d);
    progress_calls.clear();
    PackContext context;
    context.options.progress = record_progress;
    std::vector<std::uint8_t> packed;
    EXPECT_GT(compress(context, streams, packed), 0);
    EXPECT_EQ(progress_calls, c.calls);
  }
}

}  // namespace
}  // namespace prgpack::engine::testing
