// The pass driver: one search, then PACK_PASSES passes of parse, code
// construction and writing, each pass priced by the code lengths of the one
// before; the smallest result wins.
//
// The search and the parse of a stream depend on nothing but that stream's
// bytes and cells and the pass's prices, so with more than one thread each
// stream is searched and parsed by one worker of a pool, and the driver joins
// them in stream order: the packed bytes and the progress values are those
// of the sequential run, whatever the thread count.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "engine/pool.h"
#include "engine/state.h"

namespace prgpack::engine {

namespace {

// Costs stay far from 32-bit overflow below this many input bytes.
constexpr std::int64_t MAX_TOTAL_BYTES = std::int64_t{1} << 26;

// How often the driver looks at the workers' progress while they search.
constexpr std::chrono::milliseconds PROGRESS_POLL{20};

// How far the search of one stream has come, as its worker tells the driver.
struct SearchSlot {
  std::atomic<std::size_t> reached{0};  // positions below this one have been searched
  std::atomic<bool> done{false};
};

// The working state of one compression.
struct PackWork {
  const PackOptions* options = nullptr;
  std::span<const std::span<const std::uint8_t>> streams;
  std::int64_t total_bytes = 0;
  // Per stream: the cells (from the search to the last pass), the token list
  // of the current pass, whether its parse cut a length, and the outcome of
  // its search or parse.
  std::vector<std::vector<ParseCell>> cells;
  std::vector<std::vector<Token>> tokens;
  std::vector<std::uint8_t> narrowed;
  std::vector<std::int32_t> status;
  std::vector<SearchChains> chains;  // one per worker
  Prices prices;                     // of the current pass
  // While the pool searches.
  WorkerPool* pool = nullptr;
  std::unique_ptr<SearchSlot[]> slots;
  std::atomic<std::size_t> first_failure{0};
};

// The per-mille value of the search at `position` of stream k.
std::int32_t progress_value(const PackWork& work, std::size_t k, std::size_t position) {
  std::int64_t done = static_cast<std::int64_t>(position);
  for (std::size_t j = 0; j < k; ++j) done += static_cast<std::int64_t>(work.streams[j].size());
  return static_cast<std::int32_t>(done * 999 / work.total_bytes);
}

void report(const PackWork& work, std::int32_t per_mille) {
  if (work.options->progress != nullptr) work.options->progress(per_mille, work.options->progress_user);
}

std::int32_t search_one(PackWork& work, std::size_t k, std::size_t worker, SearchProgress progress) noexcept {
  try {
    work.cells[k].assign(work.streams[k].size() + 1, ParseCell{});
    search_stream(work.streams[k], work.cells[k], work.chains[worker], progress);
    return PACK_OK;
  } catch (const std::bad_alloc&) {
    return PACK_NO_MEMORY;
  }
}

std::int32_t parse_one(PackWork& work, std::size_t k) noexcept {
  try {
    work.narrowed[k] = parse_stream(work.cells[k], work.prices, work.tokens[k]) ? 1 : 0;
    return PACK_OK;
  } catch (const std::bad_alloc&) {
    return PACK_NO_MEMORY;
  }
}

// ---- On the caller's thread alone ----

struct DirectProgress {
  const PackWork* work;
  std::size_t stream;
};

void report_directly(void* context, std::size_t position) {
  const auto* at = static_cast<const DirectProgress*>(context);
  report(*at->work, progress_value(*at->work, at->stream, position));
}

std::int32_t search_sequentially(PackWork& work) {
  for (std::size_t k = 0; k < work.streams.size(); ++k) {
    DirectProgress at{&work, k};
    const SearchProgress progress =
        work.options->progress != nullptr ? SearchProgress{report_directly, &at} : SearchProgress{};
    const std::int32_t status = search_one(work, k, 0, progress);
    if (status != PACK_OK) return status;
  }
  return PACK_OK;
}

std::int32_t parse_sequentially(PackWork& work) {
  for (std::size_t k = 0; k < work.streams.size(); ++k) {
    const std::int32_t status = parse_one(work, k);
    if (status != PACK_OK) return status;
  }
  return PACK_OK;
}

// ---- On the pool ----

void publish_progress(void* context, std::size_t position) {
  static_cast<SearchSlot*>(context)->reached.store(position + 1, std::memory_order_release);
}

void search_job(void* context, std::size_t k, std::size_t worker) noexcept {
  PackWork& work = *static_cast<PackWork*>(context);
  SearchSlot& slot = work.slots[k];
  // Behind a stream whose search failed nothing more is searched.
  if (k < work.first_failure.load(std::memory_order_relaxed)) {
    work.status[k] = search_one(work, k, worker, SearchProgress{publish_progress, &slot});
    if (work.status[k] != PACK_OK) {
      std::size_t first = work.first_failure.load(std::memory_order_relaxed);
      while (k < first && !work.first_failure.compare_exchange_weak(first, k, std::memory_order_relaxed)) {
      }
    }
  } else {
    work.status[k] = PACK_NO_MEMORY;
  }
  slot.done.store(true, std::memory_order_release);
  work.pool->signal();
}

void parse_job(void* context, std::size_t k, std::size_t /*worker*/) noexcept {
  PackWork& work = *static_cast<PackWork*>(context);
  work.status[k] = parse_one(work, k);
}

// The first failure in stream order, or PACK_OK.
std::int32_t first_status(const PackWork& work) {
  for (const std::int32_t status : work.status) {
    if (status != PACK_OK) return status;
  }
  return PACK_OK;
}

// Searches on the pool while the caller reports, stream by stream and in
// order, the progress values of the positions the workers have passed.
std::int32_t search_on_pool(PackWork& work, WorkerPool& pool) {
  const std::size_t count = work.streams.size();
  work.slots.reset(new SearchSlot[count]);
  work.first_failure.store(count);
  work.pool = &pool;
  pool.start(search_job, &work, count);
  for (std::size_t k = 0; k < count; ++k) {
    const SearchSlot& slot = work.slots[k];
    std::size_t next = 0;  // the next position whose value is due
    for (;;) {
      const std::size_t seen = pool.signal_count();
      const bool done = slot.done.load(std::memory_order_acquire);
      const std::size_t reached =
          done ? (work.status[k] == PACK_OK ? work.streams[k].size() : next) : slot.reached.load(std::memory_order_acquire);
      for (; next < reached; next += PROGRESS_STEP) report(work, progress_value(work, k, next));
      if (done) break;
      pool.wait(seen, PROGRESS_POLL);
    }
    if (work.status[k] != PACK_OK) break;
  }
  pool.finish();
  work.pool = nullptr;
  return first_status(work);
}

std::int32_t parse_on_pool(PackWork& work, WorkerPool& pool) {
  pool.start(parse_job, &work, work.streams.size());
  pool.finish();
  return first_status(work);
}

// The passes, writing the smallest packed stream into `packed`. Returns the
// error code.
std::int32_t run_passes(PackWork& work, WorkerPool& pool, std::vector<std::uint8_t>& packed) {
  const bool threads = pool.size() > 0;
  std::int32_t error = threads ? search_on_pool(work, pool) : search_sequentially(work);
  work.chains = {};  // the search is over
  work.prices = initial_prices();
  std::size_t best_size = 2147483647;
  CodeTree tree;
  CodeBook codes;
  CostTable next_prices;
  PackedLayout layout;
  for (int pass_index = 0; pass_index < PACK_PASSES && error == PACK_OK; ++pass_index) {
    error = threads ? parse_on_pool(work, pool) : parse_sequentially(work);
    if (error != PACK_OK) break;
    const WeightTable weights = count_symbol_weights(work.tokens);
    build_code_tree(weights, tree);  // cannot fail: there are tokens, and the weights sum below the bound
    assign_codes(tree, codes, next_prices);
    error = lay_out_packed(weights, tree, codes, work.tokens, work.streams, layout);
    if (error != PACK_OK) break;
    if (layout.size < best_size) {
      // Only a strictly smaller pass replaces the result, so the earlier of
      // two equal ones stays; it is written straight into the caller's buffer.
      try {
        packed.resize(layout.size);
      } catch (const std::bad_alloc&) {
        return PACK_NO_MEMORY;  // like a failure before the search: no final progress call
      }
      write_packed(layout, codes, work.tokens, packed);
      best_size = layout.size;
    }
    // A pass depends on nothing but its prices and the cells' lengths. When
    // it left both as it found them, every later pass would repeat it bit for
    // bit: same packed stream (never strictly smaller, so never kept), same
    // prices, same cells. Their result is known, so they are not run.
    const bool narrowed = std::find(work.narrowed.begin(), work.narrowed.end(), 1) != work.narrowed.end();
    const bool repeats = !narrowed && next_prices == work.prices.symbol;
    work.prices.symbol = next_prices;
    if (repeats) break;
  }
  report(work, PROGRESS_DONE);
  return error;
}

std::size_t thread_count(const PackOptions& options, std::size_t streams) {
  std::size_t wanted = options.threads > 0 ? static_cast<std::size_t>(options.threads)
                                           : std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(streams, 1));
}

std::int32_t pack(PackContext& context, std::span<const std::span<const std::uint8_t>> streams,
                  std::vector<std::uint8_t>& packed) {
  if (streams.size() > static_cast<std::size_t>(MAX_STREAMS)) return PACK_TOO_MANY_FILES;
  std::int64_t total = 0;
  for (const auto& stream : streams) total += static_cast<std::int64_t>(stream.size());
  // Nothing to code: a tree without a leaf cannot be written or read.
  if (total == 0) return PACK_NO_DATA;
  if (total > MAX_TOTAL_BYTES) return PACK_INPUT_TOO_BIG;

  PackWork work;
  work.options = &context.options;
  work.streams = streams;
  work.total_bytes = total;
  const std::size_t threads = thread_count(context.options, streams.size());
  try {
    work.cells.resize(streams.size());
    work.tokens.resize(streams.size());
    work.narrowed.resize(streams.size());
    work.status.resize(streams.size());
    work.chains.resize(threads);
  } catch (const std::bad_alloc&) {
    return PACK_NO_MEMORY;
  }
  // Declared after the work it is given, so that its threads are joined
  // before that goes. One thread alone is the caller's.
  WorkerPool pool(threads > 1 ? threads : 0);
  return run_passes(work, pool, packed);
}

}  // namespace

std::int32_t compress_streams(PackContext& context, std::span<const std::span<const std::uint8_t>> streams,
                              std::vector<std::uint8_t>& packed) {
  packed.clear();
  try {
    context.error = pack(context, streams, packed);
  } catch (const std::bad_alloc&) {
    context.error = PACK_NO_MEMORY;
  }
  if (context.error != PACK_OK) {
    std::vector<std::uint8_t>().swap(packed);
    return -1;
  }
  return static_cast<std::int32_t>(packed.size());
}

}  // namespace prgpack::engine
