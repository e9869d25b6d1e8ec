// Optimal parse: a backward pass prices the cheapest coding of every suffix
// of a stream under the current cost table, then a forward walk emits the
// tokens of the cheapest coding of the whole stream.
//
// One parse, two policies. The passes' (parse_stream) keeps what it finds in
// the cells and narrows each cell's lengths to the cheapest, so that a later
// pass offers no longer ones. The denser packing's (parse_stream_under) only
// reads the cells, which its threads share and whose every length each of
// its parses offers again; it keeps what it finds in working memory of its
// own and holds costs at UNUSABLE_COST, so that symbols priced so high are
// taken only where nothing else covers a byte.
#include <algorithm>
#include <cassert>

#include "engine/state.h"

namespace prgpack::engine {

namespace {

// Prices of the current parse, copied into locals so that the parse's
// stores cannot make the compiler reload them.
struct LocalPrices {
  std::array<std::int32_t, NUM_SYMBOLS> symbol;
  std::int32_t run;
};

// The passes' policy: each cell keeps its cost, its choice and, narrowed to
// the cheapest, its run and match lengths (the chosen one among them).
struct NarrowingCells {
  static constexpr bool runs_offered = true;
  ParseCell* cells;
  bool narrowed = false;  // whether any length was cut

  const ParseCell& cell(int p) const { return cells[p]; }
  // The cost of the suffix from p + k, where `cell` is the cell at p. Taken
  // from the cell itself, so that the compiler addresses all of them from
  // the one pointer it steps through the cells.
  static std::int32_t suffix_cost(const ParseCell& cell, int /*p*/, int k) { return (&cell + k)->cost; }
  void keep_end(int n) { cells[n].cost = 0; }
  void keep_run(int p, int longest, int length) {
    narrowed |= length != longest;
    cells[p].run_length = static_cast<std::int8_t>(length);
  }
  void keep_match(int p, int longest, int length) {
    narrowed |= length != longest;
    cells[p].match_length = static_cast<std::int8_t>(length);
  }
  // Keeps the cost and choice of p; returns the cost kept.
  std::int32_t keep(int p, std::int32_t cost, std::uint8_t choice, int /*length*/) {
    cells[p].choice = choice;
    cells[p].cost = cost;
    return cost;
  }
  std::uint8_t choice(int p) const { return cells[p].choice; }
  int run_length(int p) const { return cells[p].run_length; }
  int match_length(int p) const { return cells[p].match_length; }
};

// The denser packing's policy: the cells are only read; costs (held at
// UNUSABLE_COST), choices and chosen lengths go to the scratch arrays.
struct ReadOnlyCells {
  bool runs_offered;  // false when the run symbol is unusable
  const ParseCell* cells;
  std::int32_t* costs;
  std::uint8_t* choices;
  std::uint8_t* lengths;

  const ParseCell& cell(int p) const { return cells[p]; }
  std::int32_t suffix_cost(const ParseCell& /*cell*/, int p, int k) const { return costs[p + k]; }
  void keep_end(int n) { costs[n] = 0; }
  void keep_run(int /*p*/, int /*longest*/, int /*length*/) {}
  void keep_match(int /*p*/, int /*longest*/, int /*length*/) {}
  std::int32_t keep(int p, std::int32_t cost, std::uint8_t choice, int length) {
    // Costs stay below 2 * UNUSABLE_COST + 16: a position that can only be
    // coded with an unusable symbol is held at UNUSABLE_COST.
    costs[p] = std::min(cost, UNUSABLE_COST);
    choices[p] = choice;
    lengths[p] = static_cast<std::uint8_t>(length);
    return costs[p];
  }
  std::uint8_t choice(int p) const { return choices[p]; }
  int run_length(int p) const { return lengths[p]; }
  int match_length(int p) const { return lengths[p]; }
};

// The cheapest run at p (whose cell is `cell`) up to `longest`, its length
// in `kept` (the longer on equal costs) and its cost before the run's own
// price.
template <class Cells>
inline std::int32_t cheapest_run(const Cells& at, const ParseCell& cell, int p, int longest, int& kept) {
  kept = MIN_RUN;
  std::int32_t least = at.suffix_cost(cell, p, MIN_RUN);
  for (int length = MIN_RUN + 1; length <= longest; ++length) {
    const std::int32_t cost = at.suffix_cost(cell, p, length);
    if (cost <= least) {
      least = cost;
      kept = length;
    }
  }
  return least;
}

// The cheapest match at p the same way; every length pays its own symbol.
// Two running minima take turns, one over the even lengths and one over the
// odd ones (each keeping the longer length on equal costs), so that the loop
// does half as many steps; the smaller of the two, the longer length on
// equal costs, is the minimum over all lengths with the same tie-break.
template <class Cells>
inline std::int32_t cheapest_match(const Cells& at, const ParseCell& cell, int p, int longest,
                                   const LocalPrices& prices, int& kept) {
  const std::int32_t* symbol_cost = prices.symbol.data() + SYM_MATCH_BASE;
  std::int32_t odd_least = at.suffix_cost(cell, p, MIN_MATCH) + symbol_cost[MIN_MATCH];
  int odd_kept = MIN_MATCH;
  std::int32_t even_least = COST_NONE;
  int even_kept = 0;
  int length = MIN_MATCH + 1;
  for (; length < longest; length += 2) {
    const std::int32_t even = at.suffix_cost(cell, p, length) + symbol_cost[length];
    const std::int32_t odd = at.suffix_cost(cell, p, length + 1) + symbol_cost[length + 1];
    if (even <= even_least) {
      even_least = even;
      even_kept = length;
    }
    if (odd <= odd_least) {
      odd_least = odd;
      odd_kept = length + 1;
    }
  }
  if (length == longest) {
    const std::int32_t even = at.suffix_cost(cell, p, length) + symbol_cost[length];
    if (even <= even_least) {
      even_least = even;
      even_kept = length;
    }
  }
  const bool even_wins = even_least < odd_least || (even_least == odd_least && even_kept > odd_kept);
  kept = even_wins ? even_kept : odd_kept;
  return even_wins ? even_least : odd_least;
}

// The backward pass. The literal always exists; a run, then a match,
// replaces the choice when it costs no more than the choice so far. That is
// the order of preference on equal costs: match, run, literal.
template <class Cells>
void price_suffixes(Cells& at, int n, const LocalPrices& prices) {
  at.keep_end(n);
  std::int32_t next = 0;  // the cost kept at p + 1, held here for the literal at p
  for (int p = n - 1; p >= 0; --p) {
    const ParseCell& cell = at.cell(p);
    // Read before the policy may narrow them.
    const int longest_run = cell.run_length;
    const int longest_match = cell.match_length;
    std::int32_t least = next + prices.symbol[cell.byte];
    std::uint8_t choice = CHOICE_LITERAL;
    int length = 1;
    if (longest_run != -1 && at.runs_offered) {
      int kept = 0;
      const std::int32_t run = cheapest_run(at, cell, p, longest_run, kept) + prices.run;
      at.keep_run(p, longest_run, kept);
      if (run <= least) {
        least = run;
        choice = CHOICE_RUN;
        length = kept;
      }
    }
    if (longest_match != -1) {
      int kept = 0;
      const std::int32_t match = cheapest_match(at, cell, p, longest_match, prices, kept) + cell.position_width;
      at.keep_match(p, longest_match, kept);
      if (match <= least) {
        least = match;
        choice = CHOICE_MATCH;
        length = kept;
      }
    }
    next = at.keep(p, least, choice, length);
  }
}

// What the forward walk tallies of the tokens it writes: nothing, or a
// TokenTally.
struct NoTally {
  void symbol(int /*symbol*/) {}
  void position_bits(int /*width*/) {}
};

struct Tallying {
  TokenTally* tally;
  void symbol(int symbol) { ++tally->counts[symbol]; }
  void position_bits(int width) { tally->position_bits += width; }
};

// The forward walk into `out`, which holds at least n values (no list needs
// more values than its stream has bytes); returns the values written.
template <class Cells, class Tally>
std::size_t emit_tokens(const Cells& at, int n, Token* const out_begin, Tally tally) {
  Token* out = out_begin;
  int p = 0;
  while (p < n) {
    const ParseCell& cell = at.cell(p);
    switch (at.choice(p)) {
      case CHOICE_LITERAL:
        *out++ = cell.byte;
        tally.symbol(cell.byte);
        ++p;
        break;
      case CHOICE_RUN: {
        const int length = at.run_length(p);
        out[0] = SYM_RUN;
        out[1] = static_cast<Token>(length - MIN_RUN);
        out += 2;
        tally.symbol(SYM_RUN);
        p += length;
        break;
      }
      default: {
        const int length = at.match_length(p);
        out[0] = static_cast<Token>(length + SYM_MATCH_BASE);
        out[1] = static_cast<Token>(cell.position_width);
        // Kept as its low 16 bits; users take only the low position_width bits.
        out[2] = static_cast<Token>(cell.match_source);
        out += 3;
        tally.symbol(length + SYM_MATCH_BASE);
        tally.position_bits(cell.position_width);
        p += length;
        break;
      }
    }
  }
  return static_cast<std::size_t>(out - out_begin);
}

template <class Cells>
void emit_tokens(const Cells& at, int n, std::vector<Token>& tokens) {
  tokens.resize(static_cast<std::size_t>(n));
  tokens.resize(emit_tokens(at, n, tokens.data(), NoTally{}));
}

}  // namespace

bool parse_stream(std::span<ParseCell> cells, const Prices& prices, std::vector<Token>& tokens) {
  const int n = static_cast<int>(cells.size()) - 1;
  const LocalPrices local{prices.symbol, prices.run};
  NarrowingCells at{cells.data()};
  price_suffixes(at, n, local);
  emit_tokens(at, n, tokens);
  return at.narrowed;
}

ParsedStream parse_stream_into(std::span<ParseCell> cells, const Prices& prices, std::span<Token> tokens,
                               TokenTally& tally) {
  const int n = static_cast<int>(cells.size()) - 1;
  assert(tokens.size() >= static_cast<std::size_t>(n));
  const LocalPrices local{prices.symbol, prices.run};
  NarrowingCells at{cells.data()};
  price_suffixes(at, n, local);
  tally.counts.fill(0);
  tally.position_bits = 0;
  const std::size_t written = emit_tokens(at, n, tokens.data(), Tallying{&tally});
  return ParsedStream{written, at.narrowed};
}

std::int64_t parse_stream_under(std::span<const ParseCell> cells, const Prices& prices, ParseScratch& scratch,
                                std::vector<Token>& tokens) {
  const int n = static_cast<int>(cells.size()) - 1;
  scratch.cost.resize(cells.size());
  scratch.choice.resize(cells.size());
  scratch.length.resize(cells.size());
  const LocalPrices local{prices.symbol, prices.run};
  ReadOnlyCells at{prices.run < UNUSABLE_COST, cells.data(), scratch.cost.data(), scratch.choice.data(),
                   scratch.length.data()};
  price_suffixes(at, n, local);
  emit_tokens(at, n, tokens);
  return scratch.cost[0] < UNUSABLE_COST ? scratch.cost[0] : -1;
}

}  // namespace prgpack::engine
