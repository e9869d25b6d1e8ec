/*
 * Packs a set of streams the slow, literal way and returns the smallest result of PACK_PASSES
 * passes. plain_pack searches each stream once into an array of cells; in each pass plain_parse
 * turns the cells into tokens, and plain_write counts them, builds a code with plain_codes and
 * writes the bytes. The code lengths go back through PlainState to price the next parse, and the
 * lengths kept in the cells limit what later passes may choose. The passes therefore have to run
 * in order over the same cells and state.
 */
#include "plain_pack.h"

#include <algorithm>
#include <memory>

#include "plain_search.h"

namespace prgpack::engine::testing {
namespace {

// A cell with every field at full width, as the parse is first described.
struct PlainCell {
  std::int32_t choice = 0;
  std::int32_t cost = 0;
  // -1 says that no run starts here, and likewise for match_length; otherwise this is the longest
  // length the next pass may try.
  std::int32_t run_length = -1;
  std::int32_t match_length = -1;
  std::int32_t match_source = 0;
  std::int32_t position_width = 0;
  std::uint8_t byte = 0;
};

// plain_write replaces code_length in each pass for the next parse, while run_cost is set once in
// plain_pack and stays.
struct PlainState {
  std::array<std::int32_t, NUM_SYMBOLS> code_length{};
  std::int32_t run_cost = 0;
};

std::int32_t plain_best_run(std::vector<PlainCell>& cells, int p, const PlainState& state) {
  PlainCell& cell = cells[static_cast<std::size_t>(p)];
  if (cell.run_length == -1) return COST_NONE;
  std::int32_t least = COST_NONE;
  int kept = 0;
  for (int length = MIN_RUN; length <= cell.run_length; ++length) {
    const std::int32_t cost = cells[static_cast<std::size_t>(p + length)].cost;
    // A tie goes to the longer length: at position 3 of ABAAAABA, lengths 2 and 3 both leave a
    // cost of 14, and 3 is kept.
    if (kept == 0 || cost <= least) {
      least = cost;
      kept = length;
    }
  }
  // The cell is narrowed even when the run is not chosen afterwards, so a run of 10 cut to 4
  // cannot grow back in a later pass.
  cell.run_length = kept;
  return least + state.run_cost;
}

std::int32_t plain_best_match(std::vector<PlainCell>& cells, int p, const PlainState& state) {
  PlainCell& cell = cells[static_cast<std::size_t>(p)];
  if (cell.match_length == -1) return COST_NONE;
  std::int32_t least = COST_NONE;
  int kept = 0;
  for (int length = MIN_MATCH; length <= cell.match_length; ++length) {
    // Each match length has its own symbol, so its code length belongs inside the comparison; runs
    // share SYM_RUN, which is why plain_best_run adds its price after the loop.
    const std::int32_t cost = cells[static_cast<std::size_t>(p + length)].cost +
                              state.code_length[static_cast<std::size_t>(length + SYM_MATCH_BASE)] +
                              cell.position_width;
    if (kept == 0 || cost <= least) {
      least = cost;
      kept = length;
    }
  }
  cell.match_length = kept;
  return least;
}

std::vector<Token> plain_parse(std::vector<PlainCell>& cells, const PlainState& state) {
  const int n = static_cast<int>(cells.size()) - 1;
  cells[static_cast<std::size_t>(n)].cost = 0;
  // Going backwards makes the cost at p + length final before p reads it; the extra last cell is
  // the end of the stream and costs 0.
  for (int p = n - 1; p >= 0; --p) {
    PlainCell& cell = cells[static_cast<std::size_t>(p)];
    const std::int32_t literal = cells[static_cast<std::size_t>(p + 1)].cost + state.code_length[cell.byte];
    const std::int32_t run = plain_best_run(cells, p, state);
    const std::int32_t match = plain_best_match(cells, p, state);
    // The literal must beat both others outright and the run must beat the match, so ties go to
    // the match: a run and a match of 6 that both cost 15 give a match.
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
  std::vector<Token> tokens;
  int p = 0;
  while (p < n) {
    const PlainCell& cell = cells[static_cast<std::size_t>(p)];
    if (cell.choice == CHOICE_LITERAL) {
      tokens.push_back(cell.byte);
      p += 1;
    } else if (cell.choice == CHOICE_RUN) {
      tokens.push_back(SYM_RUN);
      tokens.push_back(static_cast<Token>(cell.run_length - 2));
      p += cell.run_length;
    } else {
      tokens.push_back(static_cast<Token>(cell.match_length + SYM_MATCH_BASE));
      tokens.push_back(static_cast<Token>(cell.position_width));
      tokens.push_back(static_cast<Token>(cell.match_source));
      p += cell.match_length;
    }
  }
  return tokens;
}

// Singly allocated tree nodes and one bit list per symbol code.
struct PlainNode {
  std::unique_ptr<PlainNode> left;
  std::unique_ptr<PlainNode> right;
  std::int32_t symbol = NO_SYMBOL;
};

struct PlainEntry {
  std::unique_ptr<PlainNode> node;
  std::int32_t weight = 0;
};

int plain_find_lightest(const std::vector<PlainEntry>& list, int start, int live) {
  std::int32_t least = WEIGHT_BOUND;
  int result = -1;
  for (int i = start; i < start + live; ++i) {
    // The strict comparison gives ties to the entry nearest the front, and an entry of
    // WEIGHT_BOUND or more is never found.
    if (list[static_cast<std::size_t>(i)].weight < least) {
      least = list[static_cast<std::size_t>(i)].weight;
      result = i;
    }
  }
  return result;
}

void plain_assign(const PlainNode& node, std::vector<int>& path, std::array<std::vector<int>, NUM_SYMBOLS>& codes,
                  CostTable& code_length) {
  // The path at a leaf is its code; a tree that is a single leaf gives an empty path, a code of 0
  // bits.
  if (node.symbol != NO_SYMBOL) {
    code_length[static_cast<std::size_t>(node.symbol)] = static_cast<std::int32_t>(path.size());
    codes[static_cast<std::size_t>(node.symbol)] = path;
    return;
  }
  path.push_back(0);
  plain_assign(*node.left, path, codes, code_length);
  path.back() = 1;
  plain_assign(*node.right, path, codes, code_length);
  path.pop_back();
}

}  // namespace

bool plain_codes(const WeightTable& weights, std::array<std::vector<int>, NUM_SYMBOLS>& codes, CostTable& code_length) {
  std::vector<PlainEntry> list;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (weights[static_cast<std::size_t>(s)] != 0) {
      auto leaf = std::make_unique<PlainNode>();
      leaf->symbol = s;
      list.push_back(PlainEntry{std::move(leaf), weights[static_cast<std::size_t>(s)]});
    }
  }
  if (list.empty()) return false;
  int start = 0;
  int live = static_cast<int>(list.size());
  while (live > 1) {
    const int a = plain_find_lightest(list, start, live);
    if (a < 0) return false;
    std::unique_ptr<PlainNode> a_node = std::move(list[static_cast<std::size_t>(a)].node);
    const std::int32_t a_weight = list[static_cast<std::size_t>(a)].weight;
    // The front entry moves into the gap so that the live entries stay contiguous. The resulting
    // order decides later ties, and with them the codes.
    if (a != start) {
      list[static_cast<std::size_t>(a)].node = std::move(list[static_cast<std::size_t>(start)].node);
      list[static_cast<std::size_t>(a)].weight = list[static_cast<std::size_t>(start)].weight;
    }
    ++start;
    --live;
    const int b = plain_find_lightest(list, start, live);
    if (b < 0) return false;
    auto merged = std::make_unique<PlainNode>();
    // The lighter entry goes left and gets the 0 bit. With 65 weighing 255 and 66 weighing 64, 66
    // gets code 0 and 65 gets code 1.
    merged->left = std::move(a_node);
    merged->right = std::move(list[static_cast<std::size_t>(b)].node);
    list[static_cast<std::size_t>(b)].node = std::move(merged);
    list[static_cast<std::size_t>(b)].weight += a_weight;
  }
  const PlainNode& root = *list[static_cast<std::size_t>(start)].node;
  // Symbols without a leaf keep this cost, so the next parse can still price them.
  code_length.fill(ABSENT_SYMBOL_COST);
  std::vector<int> path;
  plain_assign(root, path, codes, code_length);
  return true;
}

namespace {

struct PlainWriter {
  std::vector<std::uint8_t> out;
  std::size_t out_pos = 0;
  int bit_pos = 0;

  void touch(std::size_t at) {
    if (out.size() <= at) out.resize(at + 1, 0);
  }
  void put_byte_at(std::size_t at, std::uint8_t value) {
    touch(at);
    out[at] = value;
  }
  void start_bits() {
    bit_pos = 0;
    put_byte_at(out_pos, 0);
  }
  void put_bit(int bit) {
    touch(out_pos);
    out[out_pos] = static_cast<std::uint8_t>(out[out_pos] | (bit << bit_pos));
    if (++bit_pos == 8) {
      bit_pos = 0;
      ++out_pos;
      // put_bit only ORs bits in, so the next byte has to start at 0.
      put_byte_at(out_pos, 0);
    }
  }
  void put_bits(std::uint32_t value, int n) {
    // The highest bit of the value goes first, into the lowest free bit: 1 in 5 bits at the start
    // of a byte gives 0x10.
    for (int i = n - 1; i >= 0; --i) put_bit(static_cast<int>((value >> i) & 1u));
  }
  void end_bits() {
    // A byte holding no bits yet is not counted, so an empty stream takes up no data bytes.
    if (bit_pos != 0) ++out_pos;
  }
};

// One pass's code construction and writing; false on a writer error.
bool plain_write(const std::vector<std::vector<Token>>& lists, std::span<const std::span<const std::uint8_t>> streams,
                 PlainState& state, std::vector<std::uint8_t>& packed) {
  std::array<std::int64_t, NUM_SYMBOLS> counts{};
  for (const auto& tokens : lists) {
    std::size_t i = 0;
    while (i < tokens.size()) {
      const int v = tokens[i];
      ++counts[static_cast<std::size_t>(v)];
      i += v < SYM_RUN ? 1 : v == SYM_RUN ? 2 : 3;
    }
  }
  std::int64_t max = -1;
  for (const std::int64_t c : counts) {
    if (c > max) max = c;
  }
  // As in the engine: a table whose weights would sum to WEIGHT_BOUND or more
  // (which the construction cannot rebuild) is scaled down until it does not.
  std::array<std::int32_t, NUM_SYMBOLS> weights{};
  for (std::int64_t scale = WEIGHT_SCALE; scale >= 0; --scale) {
    std::int32_t sum = 0;
    for (int s = 0; s < NUM_SYMBOLS; ++s) {
      // The + 1 keeps a present symbol from rounding to 0, which would mean absent. Counts of 4
      // and 1 give 255 and 64 at the first scale.
      weights[static_cast<std::size_t>(s)] =
          counts[static_cast<std::size_t>(s)] > 0
              ? static_cast<std::int32_t>(counts[static_cast<std::size_t>(s)] * scale / max + 1)
              : 0;
      sum += weights[static_cast<std::size_t>(s)];
    }
    if (sum < WEIGHT_BOUND) break;
  }

  std::array<std::vector<int>, NUM_SYMBOLS> codes;
  plain_codes(weights, codes, state.code_length);  // weights below the bound always make a tree
  std::int32_t present = 0;
  for (const std::int32_t weight : weights) present += weight != 0 ? 1 : 0;
  std::int32_t tree_space_count = 4 * (present - 1);  // 4 per merge

  PlainWriter w;
  for (int i = 0; i <= 320;) {
    const std::int32_t weight = weights[static_cast<std::size_t>(i)];
    // n stops at 32, since n - 1 has to fit in the marker's 5 low bits. 65 zero weights in a row
    // come out as FF 00, FF 00, 00.
    int n = 1;
    while (i + n <= 320 && weights[static_cast<std::size_t>(i + n)] == weight && n <= 31) ++n;
    // A weight above 223 needs the marker even alone, as its own byte would look like one: 255 is
    // written as E0 FF.
    if (n > 2 || weight > 223) {
      w.put_byte_at(w.out_pos++, static_cast<std::uint8_t>(0xE0 | (n - 1)));
      w.put_byte_at(w.out_pos++, static_cast<std::uint8_t>(weight));
      i += n;
    } else {
      w.put_byte_at(w.out_pos++, static_cast<std::uint8_t>(weight));
      i += 1;
    }
  }
  // The space word starts at an even position: after 23 table bytes it is at 24 behind one pad
  // byte, after 24 bytes at 24 with none.
  const std::size_t space_at = (w.out_pos + 1) & ~std::size_t{1};
  w.put_byte_at(w.out_pos, 0);  // the pad byte, when there is one, is written as 0
  const std::size_t dir_start = space_at + 2;
  w.out_pos = dir_start + 4 * streams.size();
  for (std::size_t k = 0; k < streams.size(); ++k) {
    // Both directory fields have 16 bits, so 65535 is the last offset or size that fits.
    if (w.out_pos - dir_start > 65535 || streams[k].size() > 65535) return false;
    const std::size_t offset = w.out_pos - dir_start;
    w.put_byte_at(dir_start + 4 * k, static_cast<std::uint8_t>(offset >> 8));
    w.put_byte_at(dir_start + 4 * k + 1, static_cast<std::uint8_t>(offset));
    w.put_byte_at(dir_start + 4 * k + 2, static_cast<std::uint8_t>(streams[k].size() >> 8));
    w.put_byte_at(dir_start + 4 * k + 3, static_cast<std::uint8_t>(streams[k].size()));
    w.start_bits();
    const std::vector<Token>& tokens = lists[k];
    std::size_t i = 0;
    while (i < tokens.size()) {
      const int v = tokens[i];
      for (const int bit : codes[static_cast<std::size_t>(v)]) w.put_bit(bit);
      if (v == SYM_RUN) {
        w.put_bits(static_cast<std::uint32_t>(tokens[i + 1]), RUN_LENGTH_BITS);
        i += 2;
      } else if (v > SYM_RUN) {
        w.put_bits(static_cast<std::uint16_t>(tokens[i + 2]), tokens[i + 1]);
        i += 3;
      } else {
        i += 1;
      }
    }
    w.end_bits();
    // The space word is 4 per merge plus 6 per stream: two symbols and one stream give 10.
    tree_space_count += 6;
    w.put_byte_at(space_at, static_cast<std::uint8_t>(tree_space_count >> 8));
    w.put_byte_at(space_at + 1, static_cast<std::uint8_t>(tree_space_count));
  }
  // Cuts off the zero byte that put_bit opens when the last bits end exactly on a byte.
  packed.assign(w.out.begin(), w.out.begin() + static_cast<std::ptrdiff_t>(w.out_pos));
  return true;
}

}  // namespace

std::vector<std::uint8_t> plain_pack(std::span<const std::span<const std::uint8_t>> streams) {
  PlainState state;
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    state.code_length[static_cast<std::size_t>(s)] = s < SYM_RUN ? INITIAL_LITERAL_COST : INITIAL_CODE_COST;
  }
  state.run_cost = state.code_length[SYM_RUN] + RUN_LENGTH_BITS;

  std::vector<std::vector<PlainCell>> cell_arrays;
  for (const auto& stream : streams) {
    std::vector<ParseCell> searched(stream.size() + 1, ParseCell{});
    plain_search_stream(stream, searched);
    std::vector<PlainCell> cells(stream.size() + 1);
    for (std::size_t p = 0; p < stream.size(); ++p) {
      cells[p].byte = searched[p].byte;
      cells[p].run_length = searched[p].run_length;
      cells[p].match_length = searched[p].match_length;
      cells[p].match_source = searched[p].match_source;
      cells[p].position_width = searched[p].position_width;
    }
    cell_arrays.push_back(std::move(cells));
  }

  std::vector<std::uint8_t> best;
  std::size_t best_size = 2147483647;
  for (int pass = 0; pass < PACK_PASSES; ++pass) {
    std::vector<std::vector<Token>> lists;
    for (auto& cells : cell_arrays) lists.push_back(plain_parse(cells, state));
    std::vector<std::uint8_t> packed;
    if (!plain_write(lists, streams, state, packed)) return {};
    // The earliest of equally small passes is kept: AAAAB packs to 34 bytes, then to 31, and later
    // ties change nothing.
    if (packed.size() < best_size) {
      best = packed;
      best_size = packed.size();
    }
  }
  return best;
}

}  // namespace prgpack::engine::testing
