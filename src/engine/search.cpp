// Match and run search: for every position of a stream, the longest run
// of the previous byte, the longest earlier copy that ends before the
// position (capped at 66 bytes) with its nearest source, and the width of a
// match's position field there.
//
// The result is exactly that of walking, at every position, every earlier
// position with the same first byte, newest first, and keeping the first
// strictly longest copy. Instead of walking all of them, candidates are taken
// from hash chains over the first k bytes for several k ("levels"): a
// candidate can only beat the best length b found so far if it agrees in its
// first b + 1 bytes, so once b has grown the walk continues in the chain of
// the longest gram that is at most b bytes long, which holds every candidate
// that can still win and far fewer that cannot.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/state.h"

namespace prgpack::engine {

namespace {

// Every level costs 2 bytes per position (one search runs per worker, so
// this is what each thread adds), and finer steps between the grams saved
// fewer candidate visits than their pushes cost on everything measured but
// a block of 64 bytes repeated with one byte changed (7 % more there).
constexpr int LEVELS = SEARCH_LEVELS;
constexpr std::array<int, LEVELS> LEVEL_LENGTHS = {3, 4, 8, 16, 32, 64};
constexpr std::uint16_t NO_POSITION = 0xFFFF;  // positions are at most 65534
constexpr std::uint32_t HASH_BASE = 0x01000193u;

// For a best length b (3..66), the deepest level whose gram is at most b bytes.
constexpr std::array<std::int8_t, MAX_MATCH + 1> make_level_for_length() {
  std::array<std::int8_t, MAX_MATCH + 1> table{};
  for (int length = 0; length <= MAX_MATCH; ++length) {
    int level = 0;
    while (level + 1 < LEVELS && LEVEL_LENGTHS[level + 1] <= length) ++level;
    table[length] = static_cast<std::int8_t>(level);
  }
  return table;
}
constexpr auto LEVEL_FOR_LENGTH = make_level_for_length();

// HASH_BASE^(length - 1) for each level: the weight of a gram's first byte.
constexpr std::array<std::uint32_t, LEVELS> make_top_powers() {
  std::array<std::uint32_t, LEVELS> powers{};
  for (int j = 0; j < LEVELS; ++j) {
    std::uint32_t power = 1;
    for (int i = 1; i < LEVEL_LENGTHS[j]; ++i) power *= HASH_BASE;
    powers[j] = power;
  }
  return powers;
}
constexpr auto TOP_POWER = make_top_powers();

std::uint32_t bucket(const SearchChains& chains, std::uint32_t hash) {
  return (hash * 0x9E3779B1u) >> (32 - chains.hash_bits);
}

// Number of leading bytes in which a and b agree, at most limit.
int common_length(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int i = 0;
  while (i + 8 <= limit) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const std::uint64_t diff = x ^ y;
      if constexpr (std::endian::native == std::endian::little) {
        return i + std::countr_zero(diff) / 8;
      } else {
        return i + std::countl_zero(diff) / 8;
      }
    }
    i += 8;
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// Empties the chains for a stream of n bytes and computes the grams at position 0.
void reset_chains(SearchChains& chains, std::span<const std::uint8_t> data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  // One head per one or two positions: more would only cost clearing them.
  chains.hash_bits = std::clamp(static_cast<int>(std::bit_width(n)) - 1, 8, 14);
  chains.heads.assign(std::size_t{LEVELS} << chains.hash_bits, NO_POSITION);
  for (int j = 0; j < LEVELS; ++j) {
    chains.prev[j].resize(data.size());
    std::uint32_t hash = 0;
    for (int i = 0; i < LEVEL_LENGTHS[j] && static_cast<std::size_t>(i) < data.size(); ++i) {
      hash = hash * HASH_BASE + data[i];
    }
    chains.hash[j] = hash;
  }
}

// Bucket of the gram hash of one level, inside the flat table of all heads.
inline std::size_t head_index(const SearchChains& chains, int level, std::uint32_t hash) {
  return (static_cast<std::size_t>(level) << chains.hash_bits) + bucket(chains, hash);
}

// Records position p in every chain whose gram fits in the stream, then rolls
// the grams on to p + 1.
void chain_push(SearchChains& chains, std::span<const std::uint8_t> data, std::size_t p) {
  const std::size_t n = data.size();
  const std::uint8_t* bytes = data.data();
  const auto position = static_cast<std::uint16_t>(p);
  if (p + LEVEL_LENGTHS[LEVELS - 1] < n) {
    // Every gram fits and rolls on: the common case, with no tests per level.
    const std::uint32_t leaving = bytes[p];
    for (int j = 0; j < LEVELS; ++j) {
      std::uint32_t& hash = chains.hash[j];
      std::uint16_t& head = chains.heads[head_index(chains, j, hash)];
      chains.prev[j][p] = head;
      head = position;
      hash = (hash - leaving * TOP_POWER[j]) * HASH_BASE + bytes[p + LEVEL_LENGTHS[j]];
    }
    return;
  }
  for (int j = 0; j < LEVELS; ++j) {
    const auto length = static_cast<std::size_t>(LEVEL_LENGTHS[j]);
    if (p + length > n) break;  // longer grams do not fit either
    std::uint16_t& head = chains.heads[head_index(chains, j, chains.hash[j])];
    chains.prev[j][p] = head;
    head = position;
    if (p + length < n) {
      chains.hash[j] = (chains.hash[j] - bytes[p] * TOP_POWER[j]) * HASH_BASE + bytes[p + length];
    }
  }
}

void find_run(std::span<const std::uint8_t> data, std::size_t p, ParseCell& cell) {
  cell.run_length = -1;
  if (p == 0) return;
  const std::uint8_t previous = data[p - 1];
  const std::size_t limit = std::min<std::size_t>(MAX_RUN, data.size() - p);
  std::size_t count = 0;
  while (count < limit && data[p + count] == previous) ++count;
  if (count >= MIN_RUN) cell.run_length = static_cast<std::int8_t>(count);
}

// `previous` is the cell of position p - 1 (or null at p = 0): its match of
// m bytes from s makes s + 1 a candidate of at least m - 1 bytes at p, so
// only candidates that agree in that many bytes can be the answer, and the
// walk starts in the chain that holds just those.
void find_match(const SearchChains& chains, std::span<const std::uint8_t> data, int p, const ParseCell* previous,
                ParseCell& cell) {
  const int cap = std::min<int>(MAX_MATCH, static_cast<int>(data.size()) - p);
  int best = -1;
  int source = 0;
  if (cap >= MIN_MATCH) {
    const std::uint8_t* bytes = data.data();
    int level = 0;
    if (previous != nullptr && previous->match_length > MIN_MATCH) {
      const int floor = std::min(previous->match_length - 1, cap);
      level = LEVEL_FOR_LENGTH[floor];
      best = floor - 1;  // a candidate of `floor` bytes already wins
    }
    std::uint16_t q = chains.heads[head_index(chains, level, chains.hash[level])];
    while (q != NO_POSITION) {
      const int distance = p - q;
      if (distance > best && distance >= MIN_MATCH) {
        // A candidate that wins agrees in its first max(best + 1, 3) bytes.
        const int last = std::max(best, MIN_MATCH - 1);
        if (bytes[q + last] == bytes[p + last]) {
          const int length = common_length(bytes + q, bytes + p, std::min(distance, cap));
          if (length >= MIN_MATCH && length > best) {
            best = length;
            source = q;
            if (best == cap) break;  // no later candidate can be longer
            // q agrees in at least `best` bytes, so it lies in that level's chain too.
            level = std::max<int>(level, LEVEL_FOR_LENGTH[best]);
          }
        }
      }
      q = chains.prev[level][q];
    }
  }
  cell.match_length = static_cast<std::int8_t>(best);
  cell.match_source = static_cast<std::uint16_t>(source);
}

}  // namespace

bool search_stream(std::span<const std::uint8_t> data, std::span<ParseCell> cells, SearchChains& chains,
                   SearchProgress progress) {
  const std::size_t n = data.size();
  // Matches of a stream too long for the format are never written, so such a
  // stream is searched for runs only.
  const bool matches = n <= static_cast<std::size_t>(MAX_STREAM_SIZE);
  if (matches) reset_chains(chains, data);
  for (std::size_t p = 0; p < n; ++p) {
    ParseCell& cell = cells[p];
    cell.byte = data[p];
    find_run(data, p, cell);
    cell.position_width = static_cast<std::uint8_t>(position_width_at(static_cast<std::int64_t>(p)));
    if (matches) {
      find_match(chains, data, static_cast<int>(p), p > 0 ? &cells[p - 1] : nullptr, cell);
    } else {
      cell.match_length = -1;
      cell.match_source = 0;
    }
    if (p % PROGRESS_STEP == 0) {
      if (progress.reached != nullptr) progress.reached(progress.context, p);
      if (progress.cancel != nullptr && progress.cancel->load(std::memory_order_relaxed)) return false;
    }
    if (matches) chain_push(chains, data, p);
  }
  return true;
}

}  // namespace prgpack::engine
