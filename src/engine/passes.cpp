// The engine's entry points and its pass driver: one search, then
// PACK_PASSES passes of parse, code construction and writing, each pass
// priced by the code lengths of the one before; the smallest result wins.
#include <algorithm>
#include <new>

#include "engine/state.h"

namespace prgpack::engine {

std::int32_t pack_error = PACK_OK;
ProgressHook pack_progress = nullptr;

std::span<const std::span<const std::uint8_t>> stream_data;
std::int32_t stream_count = 0;
std::int64_t total_bytes = 0;
std::array<std::int32_t, NUM_SYMBOLS> code_length{};

namespace {

// Costs stay far from 32-bit overflow below this many input bytes.
constexpr std::int64_t MAX_TOTAL_BYTES = std::int64_t{1} << 26;

void release_working_memory() {
  for (int k = 0; k < MAX_STREAMS; ++k) {
    cell_arrays[k] = {};
    token_lists[k] = {};
  }
  work_buffer = {};
}

void run_passes(std::vector<std::uint8_t>& best) {
  std::fill(code_length.begin(), code_length.begin() + SYM_RUN, INITIAL_LITERAL_COST);
  std::fill(code_length.begin() + SYM_RUN, code_length.end(), INITIAL_CODE_COST);
  try {
    work_buffer.assign(static_cast<std::size_t>(total_bytes * 4 / 3 + WORK_SLACK), 0);
  } catch (const std::bad_alloc&) {
    pack_error = PACK_NO_MEMORY;
    return;
  }
  search_streams();
  std::int32_t best_size = 2147483647;
  for (int pass_index = 0; pass_index < PACK_PASSES && pack_error == PACK_OK; ++pass_index) {
    const std::array<std::int32_t, NUM_SYMBOLS> prices = code_length;
    parse_streams();
    if (pack_error != PACK_OK) break;
    write_packed();
    if (pack_error != PACK_OK) break;
    // A pass depends on nothing but the cost table and the cells' lengths.
    // When it left both as it found them, every later pass would repeat it
    // bit for bit: same packed stream (never strictly smaller, so never
    // kept), same table, same cells. Their result is known, so they are
    // not run.
    const bool repeats = !lengths_narrowed && code_length == prices;
    if (packed_size < best_size) {
      try {
        best.assign(work_buffer.begin(), work_buffer.begin() + packed_size);
      } catch (const std::bad_alloc&) {
        pack_error = PACK_NO_MEMORY;
        release_working_memory();
        return;
      }
      best_size = packed_size;
    }
    if (repeats) break;
  }
  release_working_memory();
  packed_size = best_size;
  if (pack_progress != nullptr) pack_progress(PROGRESS_DONE);
}

}  // namespace

std::int32_t compress_streams(std::span<const std::span<const std::uint8_t>> streams,
                              std::vector<std::uint8_t>& packed) {
  pack_error = PACK_OK;
  packed.clear();
  if (streams.size() > static_cast<std::size_t>(MAX_STREAMS)) {
    pack_error = PACK_TOO_MANY_FILES;
    return -1;
  }
  std::int64_t total = 0;
  for (const auto& stream : streams) total += static_cast<std::int64_t>(stream.size());
  if (total == 0) {
    // Nothing to code: a tree without a leaf cannot be written or read.
    pack_error = PACK_NO_DATA;
    return -1;
  }
  if (total > MAX_TOTAL_BYTES) {
    pack_error = PACK_INPUT_TOO_BIG;
    return -1;
  }
  stream_data = streams;
  stream_count = static_cast<std::int32_t>(streams.size());
  total_bytes = total;
  std::vector<std::uint8_t> best;
  run_passes(best);
  stream_data = {};
  if (pack_error != PACK_OK) return -1;
  packed = std::move(best);
  return packed_size;
}

std::int32_t compress_buffer(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& packed) {
  const std::span<const std::uint8_t> streams[1] = {data};
  return compress_streams(streams, packed);
}

}  // namespace prgpack::engine
