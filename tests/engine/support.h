// Helpers shared by the engine tests.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state.h"
#include "engine_calls.h"

namespace prgpack::engine::testing {

// A literal passed here loses its terminating zero, and would also end at a zero inside it.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Runs the engine's search over one stream and returns its cells.
inline std::vector<ParseCell> searched_cells(std::span<const std::uint8_t> data) {
  // One cell more than there are bytes, so even empty data gives one cell. The chains are new on
  // each call, so no state passes from one search to the next.
  std::vector<ParseCell> cells(data.size() + 1, ParseCell{});
  SearchChains chains;
  search_stream(data, cells, chains);
  return cells;
}

// The spans point into data, which must outlive them and keep its vectors unchanged.
inline std::vector<std::span<const std::uint8_t>> spans_of(const std::vector<std::vector<std::uint8_t>>& data) {
  return std::vector<std::span<const std::uint8_t>>(data.begin(), data.end());
}

// Inputs of the shapes that stress a match search.
enum class Shape { Random, SmallAlphabet, Text, Runs, Periodic, PrefixRecurring, Mixed };
// The order matters: generate picks among the first six for Mixed, so Mixed must stay last or it
// could call itself again.
inline constexpr Shape ALL_SHAPES[] = {Shape::Random,   Shape::SmallAlphabet,   Shape::Text, Shape::Runs,
                                       Shape::Periodic, Shape::PrefixRecurring, Shape::Mixed};

// Appends whole pieces until size is reached and cuts the surplus at the end. It advances rng, so
// the order of calls decides what later calls return.
inline std::vector<std::uint8_t> generate(Shape shape, std::size_t size, std::mt19937& rng) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  // Gives 0 to below - 1; below must be positive.
  auto pick = [&](int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); };
  static constexpr std::string_view WORDS[] = {"move.l ", "d0,", "(a0)+", "bsr ", "rts\n", "the ",
                                               "loop", "  ", "lea ", "#$FF", "jsr ", "a6"};
  while (out.size() < size) {
    switch (shape) {
      case Shape::Random:
        out.push_back(static_cast<std::uint8_t>(pick(256)));
        break;
      case Shape::SmallAlphabet:
        out.push_back(static_cast<std::uint8_t>('a' + pick(3)));
        break;
      case Shape::Text:
        for (char c : WORDS[pick(std::size(WORDS))]) out.push_back(static_cast<std::uint8_t>(c));
        break;
      // With only four values, neighbouring runs often join, and lengths up to 80 go past the
      // search's run cap of 33.
      case Shape::Runs: {
        const auto value = static_cast<std::uint8_t>(pick(4));
        const int length = 1 + pick(80);
        out.insert(out.end(), static_cast<std::size_t>(length), value);
        break;
      }
      // Repeats a unit of 1 to 7 bytes up to 60 times, so near sources are limited by overlap and
      // farther ones allow longer copies.
      case Shape::Periodic: {
        const int period = 1 + pick(7);
        std::vector<std::uint8_t> unit;
        for (int i = 0; i < period; ++i) unit.push_back(static_cast<std::uint8_t>(pick(256)));
        const int repeats = 1 + pick(60);
        for (int r = 0; r < repeats; ++r) out.insert(out.end(), unit.begin(), unit.end());
        break;
      }
      // The same three bytes return every 4 bytes with one of six values behind them, giving many
      // candidate sources that agree at first and then often differ.
      case Shape::PrefixRecurring:
        out.insert(out.end(), {'A', 'B', 'C'});
        out.push_back(static_cast<std::uint8_t>(pick(6)));
        break;
      case Shape::Mixed:
        // Joins pieces of 1 to 200 bytes, so the kind of data changes within one input.
        for (std::uint8_t b : generate(ALL_SHAPES[pick(6)], 1 + static_cast<std::size_t>(pick(200)), rng)) {
          out.push_back(b);
        }
        break;
    }
  }
  // Only ever shortens: a word, run or unit may have gone past size.
  out.resize(size);
  return out;
}

}  // namespace prgpack::engine::testing
