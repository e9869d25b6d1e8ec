// Optimal parse: a backward pass prices the cheapest coding of every suffix
// of a stream under the current cost table, then a forward walk emits the
// tokens of the cheapest coding of the whole stream.
#include <algorithm>

#include "engine/state.h"

namespace prgpack::engine {

namespace {

// Prices of the current pass, copied into locals of the parse so that the
// stores into the cells cannot make the compiler reload them; `narrowed`
// records whether any length was cut.
struct LocalPrices {
  std::array<std::int32_t, NUM_SYMBOLS> symbol;
  std::int32_t run;
  bool narrowed;
};

// Cheapest run at cell p: narrows run_length to the kept length and returns
// the run's cost. On equal costs the longer run wins.
inline std::int32_t best_run(ParseCell* cells, int p, LocalPrices& prices) {
  ParseCell& cell = cells[p];
  const int longest = cell.run_length;
  int kept = MIN_RUN;
  std::int32_t least = cells[p + MIN_RUN].cost;
  for (int length = MIN_RUN + 1; length <= longest; ++length) {
    const std::int32_t cost = cells[p + length].cost;
    if (cost <= least) {
      least = cost;
      kept = length;
    }
  }
  cell.run_length = static_cast<std::int8_t>(kept);
  prices.narrowed |= kept != longest;
  return least + prices.run;
}

// Cheapest match at cell p, the same way; every length pays its own symbol.
inline std::int32_t best_match(ParseCell* cells, int p, LocalPrices& prices) {
  ParseCell& cell = cells[p];
  const int longest = cell.match_length;
  const std::int32_t* symbol_cost = prices.symbol.data() + SYM_MATCH_BASE;
  int kept = MIN_MATCH;
  std::int32_t least = cells[p + MIN_MATCH].cost + symbol_cost[MIN_MATCH];
  for (int length = MIN_MATCH + 1; length <= longest; ++length) {
    const std::int32_t cost = cells[p + length].cost + symbol_cost[length];
    if (cost <= least) {
      least = cost;
      kept = length;
    }
  }
  cell.match_length = static_cast<std::int8_t>(kept);
  prices.narrowed |= kept != longest;
  return least + cell.position_width;
}

Token* emit_run(const ParseCell& cell, Token* out) {
  out[0] = SYM_RUN;
  out[1] = static_cast<Token>(cell.run_length - MIN_RUN);
  return out + 2;
}

Token* emit_match(const ParseCell& cell, Token* out) {
  out[0] = static_cast<Token>(cell.match_length + SYM_MATCH_BASE);
  out[1] = static_cast<Token>(cell.position_width);
  // Kept as its low 16 bits; users take only the low position_width bits.
  out[2] = static_cast<Token>(cell.match_source);
  return out + 3;
}

}  // namespace

bool parse_stream(std::vector<ParseCell>& cell_array, const Prices& current, std::vector<Token>& tokens) {
  ParseCell* cells = cell_array.data();
  const int n = static_cast<int>(cell_array.size()) - 1;
  LocalPrices prices;
  prices.symbol = current.symbol;
  prices.run = current.run;
  prices.narrowed = false;

  // Backward pass. The literal always exists; a run, then a match, replaces
  // the choice when it costs no more than the choice so far. That is the
  // order of preference on equal costs: match, run, literal.
  cells[n].cost = 0;
  for (int p = n - 1; p >= 0; --p) {
    ParseCell& cell = cells[p];
    std::int32_t least = cells[p + 1].cost + prices.symbol[cell.byte];
    std::uint8_t choice = CHOICE_LITERAL;
    if (cell.run_length != -1) {
      const std::int32_t run = best_run(cells, p, prices);
      if (run <= least) {
        least = run;
        choice = CHOICE_RUN;
      }
    }
    if (cell.match_length != -1) {
      const std::int32_t match = best_match(cells, p, prices);
      if (match <= least) {
        least = match;
        choice = CHOICE_MATCH;
      }
    }
    cell.choice = choice;
    cell.cost = least;
  }

  // Forward walk. No list needs more values than its stream has bytes.
  tokens.resize(static_cast<std::size_t>(n));
  Token* out = tokens.data();
  int p = 0;
  while (p < n) {
    const ParseCell& cell = cells[p];
    switch (cell.choice) {
      case CHOICE_LITERAL:
        *out++ = cell.byte;
        ++p;
        break;
      case CHOICE_RUN:
        out = emit_run(cell, out);
        p += cell.run_length;
        break;
      default:
        out = emit_match(cell, out);
        p += cell.match_length;
        break;
    }
  }
  tokens.resize(static_cast<std::size_t>(out - tokens.data()));
  return prices.narrowed;
}

std::int64_t parse_stream_under(std::span<const ParseCell> cells, const Prices& prices, ParseScratch& scratch,
                                std::vector<Token>& tokens) {
  const int n = static_cast<int>(cells.size()) - 1;
  scratch.cost.resize(cells.size());
  scratch.choice.resize(cells.size());
  scratch.length.resize(cells.size());
  std::int32_t* cost = scratch.cost.data();
  const std::int32_t* symbol_cost = prices.symbol.data();
  const std::int32_t* match_cost = symbol_cost + SYM_MATCH_BASE;
  const bool runs = prices.run < UNUSABLE_COST;

  // Costs stay below 2 * UNUSABLE_COST + 16: a position that can only be
  // coded with an unusable symbol is held at UNUSABLE_COST.
  cost[n] = 0;
  for (int p = n - 1; p >= 0; --p) {
    const ParseCell& cell = cells[p];
    std::int32_t least = cost[p + 1] + symbol_cost[cell.byte];
    std::uint8_t choice = CHOICE_LITERAL;
    int length = 1;
    if (runs && cell.run_length != -1) {
      int kept = MIN_RUN;
      std::int32_t best = cost[p + MIN_RUN];
      for (int l = MIN_RUN + 1; l <= cell.run_length; ++l) {
        if (cost[p + l] <= best) {
          best = cost[p + l];
          kept = l;
        }
      }
      if (best + prices.run <= least) {
        least = best + prices.run;
        choice = CHOICE_RUN;
        length = kept;
      }
    }
    if (cell.match_length != -1) {
      int kept = MIN_MATCH;
      std::int32_t best = cost[p + MIN_MATCH] + match_cost[MIN_MATCH];
      for (int l = MIN_MATCH + 1; l <= cell.match_length; ++l) {
        const std::int32_t c = cost[p + l] + match_cost[l];
        if (c <= best) {
          best = c;
          kept = l;
        }
      }
      if (best + cell.position_width <= least) {
        least = best + cell.position_width;
        choice = CHOICE_MATCH;
        length = kept;
      }
    }
    cost[p] = std::min(least, UNUSABLE_COST);
    scratch.choice[p] = choice;
    scratch.length[p] = static_cast<std::uint8_t>(length);
  }

  tokens.resize(static_cast<std::size_t>(n));
  Token* out = tokens.data();
  for (int p = 0; p < n;) {
    const ParseCell& cell = cells[p];
    const int length = scratch.length[p];
    switch (scratch.choice[p]) {
      case CHOICE_LITERAL:
        *out++ = cell.byte;
        break;
      case CHOICE_RUN:
        *out++ = SYM_RUN;
        *out++ = static_cast<Token>(length - MIN_RUN);
        break;
      default:
        *out++ = static_cast<Token>(length + SYM_MATCH_BASE);
        *out++ = static_cast<Token>(cell.position_width);
        *out++ = static_cast<Token>(cell.match_source);
        break;
    }
    p += length;
  }
  tokens.resize(static_cast<std::size_t>(out - tokens.data()));
  return cost[0] < UNUSABLE_COST ? cost[0] : -1;
}

}  // namespace prgpack::engine
