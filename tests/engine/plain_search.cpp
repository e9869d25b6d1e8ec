/*
 * Fills one cell per byte with the longest run and the longest earlier match that start there, by
 * comparing against each earlier position that holds the same byte.
 */
#include "plain_search.h"

#include <algorithm>

namespace prgpack::engine::testing {

void plain_search_stream(std::span<const std::uint8_t> data, std::vector<ParseCell>& cells) {
  const int n = static_cast<int>(data.size());
  // chains[b] lists the earlier positions holding byte b, oldest first;
  // walking it backwards gives newest first.
  std::vector<std::vector<int>> chains(256);
  int width = 4;
  int limit = 16;
  for (int p = 0; p < n; ++p) {
    ParseCell& cell = cells[p];
    cell.byte = data[p];
    const int left = n - p;

    cell.run_length = -1;
    // A run repeats the byte before p, so position 0 cannot start one.
    if (p > 0) {
      int count = 0;
      while (count < left && count < MAX_RUN && data[p + count] == data[p - 1]) ++count;
      if (count >= MIN_RUN) cell.run_length = static_cast<std::int8_t>(count);
    }

    // A match has at least 3 bytes and its source ends before p, so the source is at most p - 3: 4
    // bits are enough up to p = 18, and 19 needs 5.
    while (limit + 3 <= p) {
      limit *= 2;
      ++width;
    }
    int best = -1;
    int source = 0;
    const std::vector<int>& chain = chains[data[p]];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const int q = *it;
      int length = 0;
      while (length < p - q && length < left && length < MAX_MATCH && data[q + length] == data[p + length]) {
        ++length;
      }
      // Newer positions come first, so a tie keeps the nearest source.
      if (length >= MIN_MATCH && length > best) {
        best = length;
        source = q;
      }
    }
    cell.match_length = static_cast<std::int8_t>(best);
    cell.match_source = static_cast<std::uint16_t>(source);
    cell.position_width = static_cast<std::uint8_t>(width);
    chains[data[p]].push_back(p);
  }
}

}  // namespace prgpack::engine::testing
