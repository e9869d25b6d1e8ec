// Optimal parse: a backward pass prices the cheapest coding of every suffix
// of a stream under the current cost table, then a forward walk emits the
// tokens of the cheapest coding of the whole stream.
#include <new>

#include "engine/state.h"

namespace prgpack::engine {

std::array<std::vector<Token>, MAX_STREAMS> token_lists;

namespace {

// Cheapest run at cell p: narrows run_length to the kept length and returns
// the run's cost. On equal costs the longer run wins.
std::int32_t best_run(ParseCell* cells, int p) {
  ParseCell& cell = cells[p];
  if (cell.run_length == -1) return COST_NONE;
  int kept = MIN_RUN;
  std::int32_t least = cells[p + MIN_RUN].cost;
  for (int length = MIN_RUN + 1; length <= cell.run_length; ++length) {
    const std::int32_t cost = cells[p + length].cost;
    if (cost <= least) {
      least = cost;
      kept = length;
    }
  }
  cell.run_length = static_cast<std::int8_t>(kept);
  return least + run_cost;
}

// Cheapest match at cell p, the same way; every length pays its own symbol.
std::int32_t best_match(ParseCell* cells, int p) {
  ParseCell& cell = cells[p];
  if (cell.match_length == -1) return COST_NONE;
  const std::int32_t* symbol_cost = code_length.data() + SYM_MATCH_BASE;
  int kept = MIN_MATCH;
  std::int32_t least = cells[p + MIN_MATCH].cost + symbol_cost[MIN_MATCH];
  for (int length = MIN_MATCH + 1; length <= cell.match_length; ++length) {
    const std::int32_t cost = cells[p + length].cost + symbol_cost[length];
    if (cost <= least) {
      least = cost;
      kept = length;
    }
  }
  cell.match_length = static_cast<std::int8_t>(kept);
  return least + cell.position_width;
}

int emit_run(const ParseCell& cell, std::vector<Token>& tokens) {
  tokens.push_back(SYM_RUN);
  tokens.push_back(static_cast<Token>(cell.run_length - MIN_RUN));
  return cell.run_length;
}

int emit_match(const ParseCell& cell, std::vector<Token>& tokens) {
  tokens.push_back(static_cast<Token>(cell.match_length + SYM_MATCH_BASE));
  tokens.push_back(static_cast<Token>(cell.position_width));
  // Kept as its low 16 bits; users take only the low position_width bits.
  tokens.push_back(static_cast<Token>(cell.match_source));
  return cell.match_length;
}

}  // namespace

void parse_stream(std::vector<ParseCell>& cell_array, std::vector<Token>& tokens) {
  ParseCell* cells = cell_array.data();
  const int n = static_cast<int>(cell_array.size()) - 1;
  cells[n].cost = 0;
  for (int p = n - 1; p >= 0; --p) {
    const std::int32_t literal = cells[p + 1].cost + code_length[cells[p].byte];
    const std::int32_t run = best_run(cells, p);
    const std::int32_t match = best_match(cells, p);
    ParseCell& cell = cells[p];
    if (literal < run && literal < match) {
      cell.choice = CHOICE_LITERAL;
      cell.cost = literal;
    } else if (run < match) {
      cell.choice = CHOICE_RUN;
      cell.cost = run;
    } else {
      cell.choice = CHOICE_MATCH;
      cell.cost = match;
    }
  }

  tokens.clear();
  int p = 0;
  while (p < n) {
    const ParseCell& cell = cells[p];
    switch (cell.choice) {
      case CHOICE_LITERAL:
        tokens.push_back(cell.byte);
        ++p;
        break;
      case CHOICE_RUN:
        p += emit_run(cell, tokens);
        break;
      default:
        p += emit_match(cell, tokens);
        break;
    }
  }
}

void parse_streams() {
  try {
    for (int k = 0; k < stream_count; ++k) {
      // A list never needs more values than its stream has bytes; the
      // capacity stays for the later passes.
      token_lists[k].reserve(cell_arrays[k].size() - 1);
      parse_stream(cell_arrays[k], token_lists[k]);
    }
  } catch (const std::bad_alloc&) {
    pack_error = PACK_NO_MEMORY;
  }
}

}  // namespace prgpack::engine
