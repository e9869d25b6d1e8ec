// Denser packing: weight tables chosen for the size of the whole packed
// stream. The size of a table is counted as the bytes it takes when run-length
// coded, so tables whose weights stand in runs of equal values are cheap, and
// a few code bits are worth giving for them; small inputs, where the table is
// a large share of the output, gain most.
//
// Two searches find a table, and the smaller packing is kept: one adjusts a
// table weight by weight from the default scaling; the other designs it
// whole, cutting the symbols into stretches of one weight by a dynamic
// programme. Both work on a fixed set of counts first (the objective J: code
// bits of those counts plus the header), then parse the streams again under
// the table found and repeat while the true size E drops.
#include "engine/dense.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace prgpack::engine::dense {

namespace {

// Top weights of the count scalings tried as starting tables.
constexpr int SCALING_TOPS[] = {255, 240, 224, 200, 180, 160, 128};
// Window lengths of the table runs: up to TABLE_MAX_REPEAT, one repeat pair.
constexpr int WINDOW_LENGTHS[] = {3, 4, 5, 6, 8, 11, 16, 22, 32};
constexpr int SEARCH_DESCENT_ROUNDS = 2;
constexpr int REFINE_DESCENT_ROUNDS = 1;
constexpr int REFINE_ROUNDS = 3;
constexpr int REPARSE_ROUNDS = 3;
// The designed tables price a table byte at its 8 bits.
constexpr std::int64_t DESIGN_BYTE_BITS = 8;
constexpr int DESIGN_DESCENT_ROUNDS = 2;

// J(W) for a search that evaluates it many times over the same counts: the
// symbols that occur are listed once.
class Objective {
 public:
  Objective(const SymbolCounts& counts, std::size_t stream_count, SearchBudget& budget)
      : counts_(counts), stream_count_(stream_count), budget_(budget) {
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      if (counts[s] > 0) used_[used_count_++] = static_cast<std::int16_t>(s);
    }
  }

  std::int64_t operator()(const WeightTable& weights) const {
    if (budget_.evaluations <= 0) return OBJECTIVE_NONE;
    count_evaluation();
    std::int32_t sum = 0;
    for (const std::int32_t w : weights) {
      if (w < 0 || w > MAX_WEIGHT) return OBJECTIVE_NONE;
      sum += w;
    }
    if (sum >= WEIGHT_BOUND) return OBJECTIVE_NONE;
    for (const int s : used()) {
      if (weights[s] == 0) return OBJECTIVE_NONE;
    }
    CostTable depths;
    if (!code_depths(weights, depths)) return OBJECTIVE_NONE;
    std::int64_t bits = 8 * header_bytes(weights, stream_count_);
    for (const int s : used()) bits += counts_[s] * depths[s];
    return bits;
  }

  // The symbols that occur, in ascending order.
  std::span<const std::int16_t> used() const { return {used_.data(), used_count_}; }

 private:
  void count_evaluation() const {
    --budget_.evaluations;
    if (budget_.meter == nullptr || ++budget_.uncounted < EVALUATION_BATCH) return;
    budget_.meter->tables_tried(budget_.uncounted);
    budget_.uncounted = 0;
    if (budget_.meter->cancelled()) budget_.evaluations = 0;
  }

  const SymbolCounts& counts_;
  std::array<std::int16_t, NUM_SYMBOLS> used_{};
  std::size_t used_count_ = 0;
  std::size_t stream_count_;
  SearchBudget& budget_;
};

// Present counts scaled so that the largest becomes `top`, by one of three
// roundings, clamped to 1..255; scaled down by 0.9 (never below 1) until the
// weights sum below WEIGHT_BOUND.
WeightTable scaled_weights(const SymbolCounts& counts, std::int64_t top, int rounding) {
  const std::int64_t max = *std::max_element(counts.begin(), counts.end());
  WeightTable weights{};
  if (max <= 0) return weights;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    const std::int64_t c = counts[s];
    if (c <= 0) continue;
    std::int64_t w = 0;
    switch (rounding) {
      case 0:
        w = (2 * c * top + max) / (2 * max);  // nearest
        break;
      case 1:
        w = (c * top + max - 1) / max;  // up
        break;
      default:
        w = c * top / max + 1;  // down, plus one
        break;
    }
    weights[s] = static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 1, MAX_WEIGHT));
  }
  while (std::accumulate(weights.begin(), weights.end(), 0) >= WEIGHT_BOUND) {
    for (std::int32_t& w : weights) {
      if (w > 0) w = std::max(1, w * 9 / 10);
    }
  }
  return weights;
}

// Single-weight steps: for each symbol that occurs, in ascending order, the
// first of a few nearby values that lowers J strictly is taken at once.
// Rounds repeat while one of them gains.
void descend(const Objective& objective, WeightTable& weights, std::int64_t& j, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    bool gained = false;
    for (const int s : objective.used()) {
      const std::int32_t w = weights[s];
      const std::int32_t tries[] = {w - 1,          w + 1,           w - 2,
                                    w + 2,          w - 4,           w + 4,
                                    w * 85 / 100,   w * 118 / 100 + 1,
                                    s > 0 ? weights[s - 1] : 0,
                                    s + 1 < NUM_SYMBOLS ? weights[s + 1] : 0};
      for (const std::int32_t v : tries) {
        if (v < 1 || v > MAX_WEIGHT || v == w) continue;
        weights[s] = v;
        const std::int64_t candidate = objective(weights);
        if (candidate < j) {
          j = candidate;
          gained = true;
          break;
        }
        weights[s] = w;
      }
    }
    if (!gained) break;
  }
}

// The values a window of the table may be set to as a whole: its three most
// frequent nonzero weights (the smaller first among equally frequent ones)
// and the lower median of its nonzero weights.
int window_values(const std::int32_t* window, int length, std::int32_t* values) {
  std::int32_t nonzero[TABLE_MAX_REPEAT];
  int m = 0;
  for (int i = 0; i < length; ++i) {
    if (window[i] != 0) nonzero[m++] = window[i];
  }
  std::sort(nonzero, nonzero + m);
  // Distinct values with their frequencies, in ascending value order.
  std::int32_t distinct[TABLE_MAX_REPEAT];
  int frequency[TABLE_MAX_REPEAT];
  int d = 0;
  for (int i = 0; i < m; ++i) {
    if (d > 0 && distinct[d - 1] == nonzero[i]) {
      ++frequency[d - 1];
    } else {
      distinct[d] = nonzero[i];
      frequency[d] = 1;
      ++d;
    }
  }
  int count = 0;
  for (int pick = 0; pick < 3 && pick < d; ++pick) {
    int best = -1;
    for (int i = 0; i < d; ++i) {
      if (frequency[i] > 0 && (best < 0 || frequency[i] > frequency[best])) best = i;
    }
    values[count++] = distinct[best];
    frequency[best] = 0;
  }
  const std::int32_t median = nonzero[(m - 1) / 2];
  if (std::find(values, values + count, median) == values + count) values[count++] = median;
  return count;
}

// Table runs: every window of the lengths above that holds a nonzero weight
// and is not constant already is tried set to one of its values, wholly
// (symbols that do not occur may so get a weight: they get a code that
// nobody uses) and on its nonzero weights only; the best is kept when it
// lowers J strictly.
void table_runs(const Objective& objective, WeightTable& weights, std::int64_t& j) {
  for (int i = 0; i < NUM_SYMBOLS; ++i) {
    for (const int length : WINDOW_LENGTHS) {
      if (i + length > NUM_SYMBOLS) break;
      std::int32_t* window = weights.data() + i;
      const bool constant = std::all_of(window, window + length, [&](std::int32_t w) { return w == window[0]; });
      if (constant) continue;  // all zero ones included
      std::int32_t saved[TABLE_MAX_REPEAT];
      std::copy(window, window + length, saved);
      std::int32_t values[4];
      const int count = window_values(saved, length, values);
      // With its zeros kept, a window still merges its other weights into
      // fewer pairs, and adds no code.
      const bool has_zero = std::find(saved, saved + length, 0) != saved + length;
      auto fill = [&](std::int32_t value, bool keep_zeros) {
        for (int t = 0; t < length; ++t) window[t] = keep_zeros && saved[t] == 0 ? 0 : value;
      };
      std::int64_t best_j = j;
      std::int32_t best_value = 0;
      bool best_keeps_zeros = false;
      for (const bool keep_zeros : {false, true}) {
        if (keep_zeros && !has_zero) break;
        for (int v = 0; v < count; ++v) {
          fill(values[v], keep_zeros);
          const std::int64_t candidate = objective(weights);
          if (candidate < best_j) {
            best_j = candidate;
            best_value = values[v];
            best_keeps_zeros = keep_zeros;
          }
        }
      }
      if (best_value != 0) {
        fill(best_value, best_keeps_zeros);
        j = best_j;
      } else {
        std::copy(saved, saved + length, window);
      }
    }
  }
}

// Makes `candidate` the best table when its J is lower than best_j.
void keep_if_lower(const Objective& objective, const WeightTable& candidate, WeightTable& best, std::int64_t& best_j) {
  const std::int64_t j = objective(candidate);
  if (j >= best_j) return;
  best_j = j;
  best = candidate;
}

void refine(const Objective& objective, WeightTable& weights, std::int64_t& j) {
  for (int round = 0; round < REFINE_ROUNDS; ++round) {
    const std::int64_t before = j;
    table_runs(objective, weights, j);
    descend(objective, weights, j, REFINE_DESCENT_ROUNDS);
    if (j >= before) break;
  }
}

}  // namespace

bool weights_allowed(const SymbolCounts& counts, const WeightTable& weights) {
  std::int32_t sum = 0;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (weights[s] < 0 || weights[s] > MAX_WEIGHT) return false;
    if (counts[s] > 0 && weights[s] == 0) return false;
    sum += weights[s];
  }
  return sum < WEIGHT_BOUND;
}

std::int64_t fixed_count_objective(const SymbolCounts& counts, const WeightTable& weights,
                                   std::size_t stream_count) {
  SearchBudget budget{1};
  return Objective(counts, stream_count, budget)(weights);
}

WeightTable search_weights(const SymbolCounts& counts, const WeightTable& kept, std::size_t stream_count,
                           SearchBudget& budget) {
  const Objective objective(counts, stream_count, budget);
  std::vector<WeightTable> candidates;
  candidates.push_back(scale_symbol_weights(counts));
  for (const int top : SCALING_TOPS) {
    for (int rounding = 0; rounding < 3; ++rounding) candidates.push_back(scaled_weights(counts, top, rounding));
  }
  candidates.push_back(kept);
  WeightTable best = candidates.front();
  std::int64_t best_j = objective(best);
  for (const WeightTable& candidate : candidates) keep_if_lower(objective, candidate, best, best_j);
  descend(objective, best, best_j, SEARCH_DESCENT_ROUNDS);
  return best;
}

WeightTable refine_weights(const SymbolCounts& counts, const WeightTable& weights, std::size_t stream_count,
                           SearchBudget& budget) {
  const Objective objective(counts, stream_count, budget);
  WeightTable refined = weights;
  std::int64_t j = objective(refined);
  if (j == OBJECTIVE_NONE) return refined;
  refine(objective, refined, j);
  return refined;
}

// ---- The table designed whole ---------------------------------------------

std::int64_t run_table_bytes(int length, std::int32_t weight) {
  const int rest = length % TABLE_MAX_REPEAT;
  const std::int64_t pairs = 2 * (length / TABLE_MAX_REPEAT);
  if (rest == 0) return pairs;
  return pairs + (takes_repeat_pair(rest, weight) ? 2 : rest);
}

std::int32_t level_weight(int level, std::int32_t top_weight) {
  if (level == NO_LEVEL) return 0;
  return level < TOP_LEVEL ? std::int32_t{1} << level : top_weight;
}

TableCut cut_table(std::span<const std::int64_t> counts, const CutPrices& prices) {
  const int n = static_cast<int>(counts.size());
  // The table's price of a stretch by its length: of one-byte weights (the
  // levels below the top, no level, and a top weight up to TABLE_PLAIN_MAX)
  // and of the top level's.
  std::array<std::int64_t, TABLE_MAX_REPEAT + 1> plain_bytes;
  std::array<std::int64_t, TABLE_MAX_REPEAT + 1> top_bytes;
  for (int length = 1; length <= TABLE_MAX_REPEAT; ++length) {
    plain_bytes[length] = CUT_SCALE * prices.byte_bits * run_table_bytes(length, 0);
    top_bytes[length] = CUT_SCALE * prices.byte_bits * run_table_bytes(length, prices.top_weight);
  }
  std::array<std::int64_t, NUM_SYMBOLS + 1> prefix;  // the counts of the symbols before each
  prefix[0] = 0;
  for (int s = 0; s < n; ++s) prefix[s + 1] = prefix[s] + counts[s];
  // best[j]: the least cost of the first j symbols, whose last stretch is
  // last_length[j] symbols at last_level[j].
  std::array<std::int64_t, NUM_SYMBOLS + 1> best;
  std::array<std::int8_t, NUM_SYMBOLS + 1> last_length;
  std::array<std::int8_t, NUM_SYMBOLS + 1> last_level;
  best[0] = 0;
  for (int j = 1; j <= n; ++j) {
    best[j] = std::numeric_limits<std::int64_t>::max();
    // No stretch need be longer: the writer codes more equal weights as a
    // full pair and the rest, just what two stretches of them cost here.
    for (int length = 1; length <= std::min(j, TABLE_MAX_REPEAT); ++length) {
      const int i = j - length;
      const std::int64_t count = prefix[j] - prefix[i];
      // A stretch without occurrences takes no level: one would only add space.
      std::int64_t cost = best[i] + plain_bytes[length];
      int level = NO_LEVEL;
      if (count > 0) {
        // Below the top, level * count bits saved against 2^level units of
        // space taken per symbol: convex in the level, least at the first
        // level whose next one saves less than its space costs.
        const std::int64_t saved = CUT_SCALE * count;       // by each level more
        const std::int64_t unit = prices.penalty * length;  // the space of level 0
        level = 0;
        while (level < TOP_LEVEL - 1 && (unit << level) < saved) ++level;
        cost += (unit << level) - saved * level;
        const std::int64_t top = best[i] + top_bytes[length] + (unit << TOP_LEVEL) - saved * TOP_LEVEL;
        if (top < cost) {
          cost = top;
          level = TOP_LEVEL;
        }
      }
      if (cost < best[j]) {
        best[j] = cost;
        last_length[j] = static_cast<std::int8_t>(length);
        last_level[j] = static_cast<std::int8_t>(level);
      }
    }
  }
  TableCut cut;
  cut.cost = best[n];
  for (int j = n; j > 0; j -= last_length[j]) {
    for (int s = j - last_length[j]; s < j; ++s) cut.levels[s] = last_level[j];
    if (last_level[j] != NO_LEVEL) cut.space += std::int64_t{last_length[j]} << last_level[j];
  }
  return cut;
}

WeightTable cut_weights(const Levels& levels, std::int32_t top_weight) {
  WeightTable weights{};
  for (int s = 0; s < NUM_SYMBOLS; ++s) weights[s] = level_weight(levels[s], top_weight);
  return weights;
}

namespace {

// Counts a cut about to be made; false, with nothing counted, once the
// budget is spent (by a cancel).
bool count_cut(SearchBudget& budget) {
  if (budget.evaluations <= 0) return false;
  if (budget.meter != nullptr && ++budget.uncounted_cuts == CUT_BATCH) {
    budget.meter->cuts_made(budget.uncounted_cuts);
    budget.uncounted_cuts = 0;
    if (budget.meter->cancelled()) budget.evaluations = 0;
  }
  return budget.evaluations > 0;
}

}  // namespace

std::vector<TableCut> swept_cuts(const SymbolCounts& counts, std::int32_t top_weight, SearchBudget& budget) {
  // At this penalty a unit of code space costs more than all the bits a
  // level can save and than any table byte: the cut of least space.
  const std::int64_t total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
  CutPrices prices{DESIGN_BYTE_BITS, CUT_SCALE * (TOP_LEVEL * total + 4 * DESIGN_BYTE_BITS * NUM_SYMBOLS + 1),
                   top_weight};
  std::vector<TableCut> cuts;
  for (int made = 0; made < SWEEP_CUTS && prices.penalty > 0; ++made) {
    if (!count_cut(budget)) break;
    const TableCut cut = cut_table(counts, prices);
    if (cut.space >= WEIGHT_BOUND) break;
    // While the cut takes little space (its levels all near 0, its codes
    // all about as long) the penalty halves; then it falls by a 32nd a
    // step, each step giving a little more room.
    const std::int64_t step = cut.space < SWEEP_FIRST_SPACE ? prices.penalty / 2 : prices.penalty / 32;
    prices.penalty -= std::max<std::int64_t>(1, step);
    if (cuts.empty() || cut.levels != cuts.back().levels) cuts.push_back(cut);
  }
  return cuts;
}

WeightTable design_weights(const SymbolCounts& counts, std::size_t stream_count, SearchBudget& budget) {
  const Objective objective(counts, stream_count, budget);
  WeightTable best = scale_symbol_weights(counts);
  std::int64_t best_j = objective(best);
  for (const std::int32_t top : DESIGN_TOP_WEIGHTS) {
    for (const TableCut& cut : swept_cuts(counts, top, budget)) {
      keep_if_lower(objective, cut_weights(cut.levels, top), best, best_j);
    }
  }
  descend(objective, best, best_j, DESIGN_DESCENT_ROUNDS);
  return best;
}

Prices prices_of(const WeightTable& weights, const CostTable& depths) {
  Prices prices;
  for (int s = 0; s < NUM_SYMBOLS; ++s) prices.symbol[s] = weights[s] != 0 ? depths[s] : UNUSABLE_COST;
  prices.run = weights[SYM_RUN] != 0 ? depths[SYM_RUN] + RUN_LENGTH_BITS : UNUSABLE_COST;
  return prices;
}

Prices prices_of(const CostTable& costs) {
  Prices prices;
  prices.symbol = costs;
  prices.run = costs[SYM_RUN] + RUN_LENGTH_BITS;
  return prices;
}

std::int64_t packed_size_of(const WeightTable& weights, std::span<const std::vector<Token>> token_lists) {
  const SymbolCounts counts = count_symbols(token_lists);
  CostTable depths;
  if (!weights_allowed(counts, weights) || !code_depths(weights, depths)) return OBJECTIVE_NONE;
  std::int64_t size = header_bytes(weights, token_lists.size());
  for (const std::vector<Token>& tokens : token_lists) size += bytes_of_bits(token_bits(tokens, depths));
  return size;
}

namespace {

// The parses of all streams under one set of prices, each stream on a
// worker of the pool, and the working memory they keep from parse to parse.
struct StreamParser {
  std::span<const std::vector<ParseCell>> cells;
  WorkerPool* pool = nullptr;
  PackMeter* meter = nullptr;  // told of every parse
  std::vector<ParseScratch> scratch;  // one per worker
  std::vector<std::size_t> order;     // the streams as the workers take them: the longest first
  // Of the parse in progress.
  const Prices* prices = nullptr;
  TokenLists* token_lists = nullptr;
  std::vector<std::int64_t> bits;    // per stream, -1 when it cannot be coded
  std::vector<std::uint8_t> failed;  // per stream: memory ran out
};

StreamParser make_parser(std::span<const std::vector<ParseCell>> cells, WorkerPool& pool) {
  StreamParser parser;
  parser.cells = cells;
  parser.pool = &pool;
  parser.scratch.resize(pool.caller() + 1);
  parser.order.resize(cells.size());
  std::iota(parser.order.begin(), parser.order.end(), std::size_t{0});
  std::stable_sort(parser.order.begin(), parser.order.end(),
                   [&](std::size_t a, std::size_t b) { return cells[a].size() > cells[b].size(); });
  parser.bits.resize(cells.size());
  parser.failed.resize(cells.size());
  return parser;
}

void parse_job(void* context, std::size_t item, std::size_t worker) noexcept {
  StreamParser& parser = *static_cast<StreamParser*>(context);
  const std::size_t k = parser.order[item];
  try {
    parser.bits[k] = parse_stream_under(parser.cells[k], *parser.prices, parser.scratch[worker], (*parser.token_lists)[k]);
  } catch (const std::bad_alloc&) {
    parser.failed[k] = 1;
  }
}

bool cancelled(const PackMeter* meter) { return meter != nullptr && meter->cancelled(); }

// Parses every stream under `prices` into `token_lists`; throws
// std::bad_alloc when a worker ran out of memory. After a cancel it parses
// nothing: its callers look for the cancel before they use the parse.
void parse_streams(StreamParser& parser, const Prices& prices, TokenLists& token_lists) {
  if (cancelled(parser.meter)) return;
  token_lists.resize(parser.cells.size());
  parser.prices = &prices;
  parser.token_lists = &token_lists;
  std::fill(parser.failed.begin(), parser.failed.end(), 0);
  parser.pool->start(parse_job, &parser, parser.cells.size());
  parser.pool->finish();
  if (std::find(parser.failed.begin(), parser.failed.end(), 1) != parser.failed.end()) throw std::bad_alloc();
  if (parser.meter != nullptr) parser.meter->dense_parse_done();
}

// E(W), with the parse in `token_lists`.
std::int64_t exact_size(StreamParser& parser, const WeightTable& weights, TokenLists& token_lists) {
  CostTable depths;
  if (!weights_allowed(SymbolCounts{}, weights) || !code_depths(weights, depths)) return OBJECTIVE_NONE;
  const Prices prices = prices_of(weights, depths);
  parse_streams(parser, prices, token_lists);
  std::int64_t size = header_bytes(weights, parser.cells.size());
  for (const std::int64_t bits : parser.bits) {
    if (bits < 0) return OBJECTIVE_NONE;
    size += bytes_of_bits(bits);
  }
  return size;
}

}  // namespace

std::int64_t exact_objective(std::span<const std::vector<ParseCell>> cells, const WeightTable& weights,
                             WorkerPool& pool, TokenLists& token_lists) {
  StreamParser parser = make_parser(cells, pool);
  return exact_size(parser, weights, token_lists);
}

namespace {

// Keeps `weights` in `result` when their exact size is smaller than its,
// their parse swapped in from `trial`.
void keep_if_smaller(StreamParser& parser, const WeightTable& weights, TokenLists& trial, DenseResult& result) {
  const std::int64_t size = exact_size(parser, weights, trial);
  if (size >= result.size) return;
  result.size = size;
  result.weights = weights;
  std::swap(result.token_lists, trial);
}

// The table adjusted from the counts and weights of the pass loop's
// smallest pass: the weight search and its refinement on those counts,
// then rounds of parsing under the table, counting again and refining
// while the exact size drops.
void adjust_table(StreamParser& parser, const SymbolCounts& kept_counts, const WeightTable& kept_weights,
                  TokenLists& trial, DenseResult& result) {
  const std::size_t stream_count = parser.cells.size();
  SearchBudget budget;
  budget.meter = parser.meter;
  WeightTable weights = search_weights(kept_counts, kept_weights, stream_count, budget);
  weights = refine_weights(kept_counts, weights, stream_count, budget);
  // The table of the smallest pass is a fallback: the fixed counts are not
  // the parse the found table will get.
  for (const WeightTable& candidate : {kept_weights, weights}) {
    if (cancelled(parser.meter)) return;
    keep_if_smaller(parser, candidate, trial, result);
  }
  for (int round = 0; round < REPARSE_ROUNDS; ++round) {
    const WeightTable refined =
        refine_weights(count_symbols(result.token_lists), result.weights, stream_count, budget);
    if (refined == result.weights || cancelled(parser.meter)) break;
    const std::int64_t size = result.size;
    keep_if_smaller(parser, refined, trial, result);
    if (result.size == size) break;
  }
}

// The table designed whole for the pass loop's counts, then rounds of
// parsing under it and designing again from the new counts while the exact
// size drops.
void design_table(StreamParser& parser, const SymbolCounts& kept_counts, TokenLists& trial, DenseResult& result) {
  SearchBudget budget{DESIGN_EVALUATIONS};
  budget.meter = parser.meter;
  SymbolCounts counts = kept_counts;
  for (int round = 0; round < DESIGN_ROUNDS; ++round) {
    const WeightTable weights = design_weights(counts, parser.cells.size(), budget);
    if (cancelled(parser.meter)) return;
    const std::int64_t size = result.size;
    keep_if_smaller(parser, weights, trial, result);
    if (cancelled(parser.meter)) return;
    if (parser.meter != nullptr) parser.meter->design_round_over(round);
    if (result.size == size) break;
    counts = count_symbols(result.token_lists);
  }
}

}  // namespace

void dense_pack(std::span<const std::vector<ParseCell>> cells, WorkerPool& pool, DenseResult& result,
                PackMeter* meter, DenseTables tables) {
  StreamParser parser = make_parser(cells, pool);
  parser.meter = meter;
  result.size = OBJECTIVE_NONE;
  TokenLists trial;  // the parse being tried; swapped with a result's when it wins

  // The pass loop of the default encoder, but every pass offers every
  // length the search found and prices a run from the current code. The
  // counts and weights of its smallest pass start both weight searches.
  Prices prices = initial_prices();
  std::int64_t kept_size = OBJECTIVE_NONE;
  SymbolCounts kept_counts{};
  WeightTable kept_weights{};
  for (int pass = 0; pass < PACK_PASSES; ++pass) {
    parse_streams(parser, prices, trial);
    if (cancelled(meter)) return;
    const SymbolCounts counts = count_symbols(trial);
    const WeightTable weights = scale_symbol_weights(counts);
    const std::int64_t size = packed_size_of(weights, trial);
    if (size < kept_size) {
      kept_size = size;
      kept_counts = counts;
      kept_weights = weights;
    }
    CostTable next;
    if (!code_depths(weights, next)) break;  // no token at all
    if (next == prices.symbol) break;        // every later pass would repeat this one
    prices = prices_of(next);
  }
  if (kept_size == OBJECTIVE_NONE) return;
  if (meter != nullptr) meter->dense_loop_over();

  // The designed table wins where it is smaller. The adjusted one is kept
  // beside it: on small inputs whose parse turns round under a new code
  // (more literals for fewer matches, or the other way), adjusting a table
  // step by step sometimes finds the smaller packing.
  if (tables != DenseTables::designed) adjust_table(parser, kept_counts, kept_weights, trial, result);
  if (tables == DenseTables::adjusted || cancelled(meter)) return;
  if (meter != nullptr) meter->adjusted_over();
  DenseResult designed;
  design_table(parser, kept_counts, trial, designed);
  if (designed.size < result.size) std::swap(result, designed);
}

}  // namespace prgpack::engine::dense
