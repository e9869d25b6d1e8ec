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

// One head per one or two positions: more would only cost clearing them.
int hash_bits_for(std::size_t n) { return std::clamp(static_cast<int>(std::bit_width(n)) - 1, 8, 14); }

// Grams of up to 8 bytes are hashed straight from the bytes (one load, one
// multiply); the longer ones roll: their hash at p + 1 follows from the one
// at p with the byte that leaves and the one that enters.
constexpr int DIRECT_LEVELS = 3;  // 3, 4 and 8 bytes
static_assert(LEVEL_LENGTHS[DIRECT_LEVELS - 1] <= 8 && LEVEL_LENGTHS[DIRECT_LEVELS] > 8);

std::uint32_t load32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

std::uint64_t load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// The chains of the stream being searched, as the search steps through it:
// where each level's heads and links are, and the rolling grams' hashes at
// the current position. Held in locals for the whole stream, so that the
// loop reloads nothing of the SearchChains record.
struct Chains {
  const std::uint8_t* bytes;
  std::size_t n;
  int bits;  // hash bits
  std::array<std::uint16_t*, LEVELS> heads;
  std::array<std::uint16_t*, LEVELS> prev;
  std::array<std::uint32_t, LEVELS> hash;  // of the rolling levels

  // The bucket of the gram of `level` at p, which fits in the stream. The
  // loads of 4 and 8 bytes are the same in either byte order up to a
  // permutation, which only renames the buckets.
  std::size_t bucket(int level, std::size_t p) const {
    const std::uint8_t* at = bytes + p;
    switch (level) {
      case 0: {
        const std::uint32_t gram = p + 4 <= n ? load32(at) & 0x00FFFFFFu
                                              : (at[0] | at[1] << 8 | static_cast<std::uint32_t>(at[2]) << 16);
        return (gram * 0x9E3779B1u) >> (32 - bits);
      }
      case 1:
        return (load32(at) * 0x9E3779B1u) >> (32 - bits);
      case 2:
        return static_cast<std::size_t>((load64(at) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
      default:
        return (hash[level] * 0x9E3779B1u) >> (32 - bits);
    }
  }
  std::uint16_t& head(int level, std::size_t p) const { return heads[level][bucket(level, p)]; }
};

// The 16-bit words of the chains of a stream of n bytes.
std::size_t chain_words(std::size_t n) { return LEVELS * ((std::size_t{1} << hash_bits_for(n)) + n); }

// Empties the chains for a stream of n bytes and computes the rolling grams at position 0.
Chains reset_chains(SearchChains& chains, std::span<const std::uint8_t> data) {
  chains.hash_bits = hash_bits_for(data.size());
  const std::size_t bucket_count = std::size_t{1} << chains.hash_bits;
  // Only the heads are cleared: every link is written (at its position's
  // push) before it is read.
  reserve_chains(chains, data.size());
  std::uint16_t* const memory = chains.memory.get();
  std::fill_n(memory, LEVELS * bucket_count, NO_POSITION);
  Chains walk{data.data(), data.size(), chains.hash_bits, {}, {}, {}};
  std::uint16_t* const links = memory + LEVELS * bucket_count;
  for (int j = 0; j < LEVELS; ++j) {
    walk.heads[j] = memory + j * bucket_count;
    walk.prev[j] = links + j * data.size();
    std::uint32_t hash = 0;
    for (int i = 0; i < LEVEL_LENGTHS[j] && static_cast<std::size_t>(i) < data.size(); ++i) {
      hash = hash * HASH_BASE + data[i];
    }
    walk.hash[j] = hash;
  }
  return walk;
}

// Records position p in every chain whose gram fits in the stream, then rolls
// the rolling grams on to p + 1.
inline void chain_push(Chains& chains, std::size_t p) {
  const std::size_t n = chains.n;
  const std::uint8_t* bytes = chains.bytes;
  const auto position = static_cast<std::uint16_t>(p);
  if (p + LEVEL_LENGTHS[LEVELS - 1] < n) {
    // Every gram fits and rolls on: the common case, with no tests per level.
    const std::uint32_t leaving = bytes[p];
    for (int j = 0; j < LEVELS; ++j) {
      std::uint16_t& head = chains.head(j, p);
      chains.prev[j][p] = head;
      head = position;
      if (j >= DIRECT_LEVELS) {
        std::uint32_t& hash = chains.hash[j];
        hash = (hash - leaving * TOP_POWER[j]) * HASH_BASE + bytes[p + LEVEL_LENGTHS[j]];
      }
    }
    return;
  }
  for (int j = 0; j < LEVELS; ++j) {
    const auto length = static_cast<std::size_t>(LEVEL_LENGTHS[j]);
    if (p + length > n) break;  // longer grams do not fit either
    std::uint16_t& head = chains.head(j, p);
    chains.prev[j][p] = head;
    head = position;
    if (j >= DIRECT_LEVELS && p + length < n) {
      chains.hash[j] = (chains.hash[j] - bytes[p] * TOP_POWER[j]) * HASH_BASE + bytes[p + length];
    }
  }
}

// The longest run of the previous byte at p, or -1.
inline int find_run(std::span<const std::uint8_t> data, std::size_t p) {
  if (p == 0 || data[p] != data[p - 1]) return -1;
  const std::uint8_t previous = data[p - 1];
  const std::size_t limit = std::min<std::size_t>(MAX_RUN, data.size() - p);
  std::size_t count = 1;
  while (count < limit && data[p + count] == previous) ++count;
  return count >= MIN_RUN ? static_cast<int>(count) : -1;
}

// `previous` is the match length at p - 1 (-1 for none, and at p = 0): its
// match of m bytes from s makes s + 1 a candidate of at least m - 1 bytes
// at p, so only candidates that agree in that many bytes can be the answer,
// and the walk starts in the chain that holds just those.
//
// A candidate q can win only if it lies at least `need` bytes back (a copy
// ends before the position it is copied to) and agrees in its first `need`
// bytes, need being one more than the best length so far (at least
// MIN_MATCH); its byte need - 1 is looked at first. The chains run from the
// newest position to the oldest, so the distance only grows along the walk,
// and a winner of length b lies at least b back: once one candidate is far
// enough, every later one is, and the walk stops testing the distance.
inline void find_match(const Chains& chains, int p, int previous, ParseCell& cell) {
  const int cap = std::min<int>(MAX_MATCH, static_cast<int>(chains.n) - p);
  int best = -1;
  int source = 0;
  if (cap >= MIN_MATCH) {
    const std::uint8_t* const bytes = chains.bytes;
    const std::uint8_t* const here = bytes + p;
    int level = 0;
    int need = MIN_MATCH;
    if (previous > MIN_MATCH) {
      need = std::min(previous - 1, cap);  // a candidate of this many bytes already wins
      level = LEVEL_FOR_LENGTH[need];
      best = need - 1;
    }
    const std::uint16_t* links = chains.prev[level];
    std::uint16_t q = chains.head(level, static_cast<std::size_t>(p));
    while (q != NO_POSITION && p - q < need) q = links[q];
    int last = need - 1;
    std::uint8_t wanted = here[last];
    while (q != NO_POSITION) {
      if (bytes[q + last] == wanted) {
        const int length = common_length(bytes + q, here, std::min(p - q, cap));
        if (length >= need) {
          best = length;
          source = q;
          if (best == cap) break;  // no later candidate can be longer
          need = best + 1;
          last = best;
          wanted = here[last];
          // q agrees in at least `best` bytes, so it lies in that level's chain too.
          level = std::max<int>(level, LEVEL_FOR_LENGTH[best]);
          links = chains.prev[level];
        }
      }
      q = links[q];
    }
  }
  cell.match_length = static_cast<std::int8_t>(best);
  cell.match_source = static_cast<std::uint16_t>(source);
}

}  // namespace

void reserve_chains(SearchChains& chains, std::size_t longest) {
  const std::size_t words = chain_words(longest);
  if (chains.words >= words) return;
  chains.memory.reset(new std::uint16_t[words]);  // not cleared: see SearchChains
  chains.words = words;
}

bool search_stream(std::span<const std::uint8_t> data, std::span<ParseCell> cells, SearchChains& chains,
                   SearchProgress progress) {
  const std::size_t n = data.size();
  // Matches of a stream too long for the format are never written, so such a
  // stream is searched for runs only.
  const bool matches = n <= static_cast<std::size_t>(MAX_STREAM_SIZE);
  Chains walk{};
  if (matches) walk = reset_chains(chains, data);
  int previous_match = -1;
  for (std::size_t p = 0; p < n; ++p) {
    ParseCell& cell = cells[p];
    cell.byte = data[p];
    cell.run_length = static_cast<std::int8_t>(find_run(data, p));
    cell.position_width = static_cast<std::uint8_t>(position_width_at(static_cast<std::int64_t>(p)));
    if (matches) {
      find_match(walk, static_cast<int>(p), previous_match, cell);
      previous_match = cell.match_length;
    } else {
      cell.match_length = -1;
      cell.match_source = 0;
    }
    if (p % PROGRESS_STEP == 0) {
      if (progress.reached != nullptr) progress.reached(progress.context, p);
      if (progress.cancel != nullptr && progress.cancel->load(std::memory_order_relaxed)) return false;
    }
    if (matches) chain_push(walk, p);
  }
  return true;
}

}  // namespace prgpack::engine
