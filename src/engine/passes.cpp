// The pass driver: one search, then PACK_PASSES passes of parse, code
// construction and writing, each pass priced by the code lengths of the one
// before; the smallest result wins.
//
// The search, the parse and the coding of a stream's tokens depend on
// nothing but that stream's bytes and cells and the pass's prices or code,
// so with more than one thread each stream is searched, parsed and coded by
// one worker of a pool, and the driver joins them in stream order: the
// packed bytes and the progress values are those of the sequential run,
// whatever the thread count.
//
// The steps, each a job of the pool with one item per stream: the search
// of a stream and (in the default mode, whose first pass always has the
// same prices) its first parse; each later pass's parse; the coding of the
// smallest pass's tokens into the packed stream; with PackOptions::check,
// the unpacking of every stream. Between two jobs the driver alone joins
// the streams' results: the code of a pass and its packed stream's layout.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <new>
#include <numeric>

#include "engine/dense.h"
#include "engine/pool.h"
#include "engine/progress.h"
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

// How far the caller has reported the search's progress.
struct ProgressPump {
  std::size_t stream = 0;
  std::size_t next = 0;  // the next position of `stream` whose value is due
  bool over = false;     // every value reported, or a stream failed
};

// What the check found of one stream.
enum class Checked : std::uint8_t { same, differs, no_memory };

// The working state of one compression.
struct PackWork {
  const PackOptions* options = nullptr;
  PackMeter meter;  // the progress values, and the cancel flag
  std::span<const std::span<const std::uint8_t>> streams;
  std::int64_t total_bytes = 0;
  // The streams in the order the workers take them: the longest first, so
  // that the long ones do not end a step alone (the order of taking changes
  // nothing in a stream's result).
  std::vector<std::size_t> order;
  // Per stream: the cells (from the search to the last pass); the token
  // list of the current pass and of the smallest pass so far, each in a
  // buffer of the stream's size with its length beside it; the current
  // pass's tally of its tokens; whether the parse cut a length; whether the
  // search ran out of memory or was cancelled.
  std::vector<std::vector<ParseCell>> cells;
  std::unique_ptr<Token[]> token_memory;  // the token buffers, left uninitialized: a parse writes before it reads
  std::vector<std::span<Token>> tokens;
  std::vector<std::size_t> token_count;
  std::vector<std::span<Token>> best_tokens;
  std::vector<std::size_t> best_token_count;
  std::vector<TokenTally> tallies;
  std::vector<std::size_t> bit_bytes;  // of the current pass's bit streams
  std::vector<std::uint8_t> narrowed;
  std::vector<std::uint8_t> failed;
  std::vector<SearchChains> chains;  // one per worker
  Prices prices;                     // of the current pass
  bool first_parse_in_search = false;
  // The packed stream being written: its layout, the codes of its bit
  // streams, and each stream's tokens.
  StoredCodes codes;
  PackedLayout layout;
  std::vector<std::span<const Token>> coded_tokens;
  std::span<std::uint8_t> out;
  // The check: per worker a decoder and the buffer it unpacks into, per
  // stream what it found.
  std::vector<DecodeContext> decoders;
  std::vector<std::vector<std::uint8_t>> unpacked;
  std::vector<Checked> checked;
  WorkerPool* pool = nullptr;  // the helpers of this call, with the caller
  // While the streams are searched.
  std::unique_ptr<SearchSlot[]> slots;
  std::atomic<std::size_t> first_failure{0};
  ProgressPump pump;
};

// The per-mille value of the search at `position` of stream k.
std::int32_t progress_value(const PackWork& work, std::size_t k, std::size_t position) {
  std::int64_t done = static_cast<std::int64_t>(position);
  for (std::size_t j = 0; j < k; ++j) done += static_cast<std::int64_t>(work.streams[j].size());
  return static_cast<std::int32_t>(done * 999 / work.total_bytes);
}

// The steps of one stream.

// False when a cancel cut it short; its cells are in place (their memory is
// reserved), so it allocates nothing.
bool search_one(PackWork& work, std::size_t k, std::size_t worker, SearchProgress progress) noexcept {
  work.cells[k].assign(work.streams[k].size() + 1, ParseCell{});
  return search_stream(work.streams[k], work.cells[k], work.chains[worker], progress);
}

void parse_one(PackWork& work, std::size_t k) noexcept {
  const ParsedStream parsed = parse_stream_into(work.cells[k], work.prices, work.tokens[k], work.tallies[k]);
  work.token_count[k] = parsed.tokens;
  work.narrowed[k] = parsed.narrowed ? 1 : 0;
}

void encode_one(PackWork& work, std::size_t k) noexcept {
  encode_stream_into(work.codes, work.coded_tokens[k], stream_bits(work.layout, k, work.out));
}

// Unpacks stream k of the packed stream written and compares it with its
// input. The decoder is given the packed stream up to the end of stream k's
// bits: it needs nothing behind them (and must not: another worker may be
// writing the next stream's bits meanwhile), and reads the header and the
// directory in front of them, written before the job began.
void check_one(PackWork& work, std::size_t k, std::size_t worker) noexcept {
  std::vector<std::uint8_t>& unpacked = work.unpacked[worker];
  const std::span<const std::uint8_t> bits = stream_bits(work.layout, k, work.out);
  const auto through_k = work.out.first(static_cast<std::size_t>(bits.data() + bits.size() - work.out.data()));
  const Status status = decompress_stream(work.decoders[worker], through_k, static_cast<std::int32_t>(k), unpacked);
  const std::span<const std::uint8_t> input = work.streams[k];
  if (!status && status.error().code == PACK_NO_MEMORY) {
    work.checked[k] = Checked::no_memory;
  } else {
    const bool same = status && std::equal(unpacked.begin(), unpacked.end(), input.begin(), input.end());
    work.checked[k] = same ? Checked::same : Checked::differs;
  }
}

// The outcome of the search. A cancel seen there wins: a search it cut
// short counts as failed.
Status search_status(const PackWork& work) {
  if (work.meter.cancelled()) return engine_error(PACK_CANCELLED);
  const bool failed = std::find(work.failed.begin(), work.failed.end(), 1) != work.failed.end();
  if (failed) return engine_error(PACK_NO_MEMORY);
  return {};
}

// ---- The search, with its progress ----

// Reports, on the caller's thread, stream by stream and in order, the
// progress values of the positions the workers have passed.
void pump_progress(PackWork& work) {
  ProgressPump& pump = work.pump;
  while (!pump.over) {
    if (pump.stream == work.streams.size()) {
      pump.over = true;
      break;
    }
    const std::size_t k = pump.stream;
    const SearchSlot& slot = work.slots[k];
    const bool done = slot.done.load(std::memory_order_acquire);
    const std::size_t reached = done ? (work.failed[k] == 0 ? work.streams[k].size() : pump.next)
                                     : slot.reached.load(std::memory_order_acquire);
    for (; pump.next < reached; pump.next += PROGRESS_STEP) {
      // A cancel from the hook stops the values at once, as it stops the
      // search of one thread at its next step.
      if (work.meter.cancelled()) {
        pump.over = true;
        return;
      }
      work.meter.search_value(progress_value(work, k, pump.next));
    }
    if (!done) return;
    if (work.failed[k] != 0) {
      pump.over = true;  // a failed search reports nothing behind it
      return;
    }
    ++pump.stream;
    pump.next = 0;
  }
}

// The first value, 0, as the compression begins (before it sizes its
// buffers): the value of the first stream that has a byte, at its first.
void report_start(PackWork& work) {
  ProgressPump& pump = work.pump;
  while (work.streams[pump.stream].empty()) ++pump.stream;
  work.meter.search_value(progress_value(work, pump.stream, 0));
  pump.next = PROGRESS_STEP;
}

void publish_progress(void* context, std::size_t position) {
  static_cast<SearchSlot*>(context)->reached.store(position + 1, std::memory_order_release);
}

// The caller, searching a stream itself, reports what is due as it goes.
struct CallerSearch {
  PackWork* work;
  SearchSlot* slot;
};

void publish_and_pump(void* context, std::size_t position) {
  const auto* search = static_cast<const CallerSearch*>(context);
  publish_progress(search->slot, position);
  pump_progress(*search->work);
}

void search_job(void* context, std::size_t item, std::size_t worker) noexcept {
  PackWork& work = *static_cast<PackWork*>(context);
  const std::size_t k = work.order[item];
  SearchSlot& slot = work.slots[k];
  // Behind a stream whose search failed nothing more is searched.
  if (k < work.first_failure.load(std::memory_order_relaxed)) {
    CallerSearch caller{&work, &slot};
    const SearchProgress progress = worker == work.pool->caller()
                                        ? SearchProgress{publish_and_pump, &caller, work.options->cancel}
                                        : SearchProgress{publish_progress, &slot, work.options->cancel};
    work.failed[k] = search_one(work, k, worker, progress) ? 0 : 1;
    if (work.failed[k] != 0) {
      std::size_t first = work.first_failure.load(std::memory_order_relaxed);
      while (k < first && !work.first_failure.compare_exchange_weak(first, k, std::memory_order_relaxed)) {
      }
    }
  } else {
    work.failed[k] = 1;
  }
  slot.done.store(true, std::memory_order_release);
  work.pool->signal();
  // The same worker goes on with the stream's first parse while its cells
  // are in its cache; no later step of this stream waits for the others.
  if (work.failed[k] == 0 && work.first_parse_in_search) parse_one(work, k);
}

// Searches every stream: the helpers and the caller take the streams in
// order, and the caller reports the progress in between.
Status search_streams(PackWork& work) {
  WorkerPool& pool = *work.pool;
  const std::size_t count = work.streams.size();
  work.slots.reset(new SearchSlot[count]);
  work.first_failure.store(count);
  pool.start(search_job, &work, count);
  while (pool.run_one()) {
  }
  for (;;) {
    const std::size_t seen = pool.signal_count();
    pump_progress(work);
    if (work.pump.over) break;
    pool.wait(seen, PROGRESS_POLL);
  }
  pool.finish();
  return search_status(work);
}

// ---- The later steps ----

using StreamStep = void (*)(PackWork& work, std::size_t k) noexcept;

template <StreamStep step>
void step_job(void* context, std::size_t item, std::size_t /*worker*/) noexcept {
  PackWork& work = *static_cast<PackWork*>(context);
  step(work, work.order[item]);
}

void check_job(void* context, std::size_t item, std::size_t worker) noexcept {
  PackWork& work = *static_cast<PackWork*>(context);
  check_one(work, work.order[item], worker);
}

// A stream's bits written and at once checked, while they are in the
// worker's cache.
void encode_and_check_job(void* context, std::size_t item, std::size_t worker) noexcept {
  PackWork& work = *static_cast<PackWork*>(context);
  encode_one(work, work.order[item]);
  check_one(work, work.order[item], worker);
}

// Runs one job on every stream, on the helpers and the caller, unless a
// cancel has come. `last`: no job follows it.
Status for_each_stream(PackWork& work, JobFn job, bool last = false) {
  if (work.meter.cancelled()) return engine_error(PACK_CANCELLED);
  work.pool->start(job, &work, work.streams.size(), last);
  work.pool->finish();
  return {};
}

// ---- The denser packing ----

// The dense search, on the cells as the search left them: the passes narrow
// their lengths, so it runs before them.
Status run_dense(PackWork& work, dense::DenseResult& result) {
  try {
    dense::dense_pack(work.cells, *work.pool, result, &work.meter);
  } catch (const std::bad_alloc&) {
    return engine_error(PACK_NO_MEMORY);
  }
  if (work.meter.cancelled()) return engine_error(PACK_CANCELLED);
  work.meter.dense_over();
  return {};
}

// PackOptions::check, made ready for the packed stream in work.out, whose
// header is written: a decoder for every worker (the first one's tables,
// made once, copied to the others) and a buffer it unpacks into.
Status prepare_check(PackWork& work) {
  try {
    work.decoders.resize(work.pool->caller() + 1);
    work.unpacked.resize(work.decoders.size());
    work.checked.assign(work.streams.size(), Checked::same);
    std::size_t longest = 0;
    for (const auto& stream : work.streams) longest = std::max(longest, stream.size());
    for (std::vector<std::uint8_t>& buffer : work.unpacked) buffer.reserve(longest);
    const std::span<const std::uint8_t> header = work.out.first(work.layout.dir_start + DIR_ENTRY_SIZE * work.streams.size());
    if (Result<std::int32_t> count = packed_stream_count(work.decoders[0], header); !count) {
      return count.error().code == PACK_NO_MEMORY ? engine_error(PACK_NO_MEMORY)
                                                  : Error{PACK_CHECK_FAILED, pack_error_text(PACK_CHECK_FAILED), 0};
    }
    for (std::size_t w = 1; w < work.decoders.size(); ++w) {
      work.decoders[w].tables.reset(new DecodeTables(*work.decoders[0].tables));
    }
  } catch (const std::bad_alloc&) {
    return engine_error(PACK_NO_MEMORY);
  }
  return {};
}

// What the check found: the first stream that failed, in stream order, as
// a check of one stream after the other reports it.
Status check_outcome(const PackWork& work) {
  for (std::size_t k = 0; k < work.streams.size(); ++k) {
    if (work.checked[k] == Checked::no_memory) return engine_error(PACK_NO_MEMORY);
    if (work.checked[k] == Checked::differs) return Error{PACK_CHECK_FAILED, pack_error_text(PACK_CHECK_FAILED), k};
  }
  return {};
}

// Writes the packed stream of `layout` into `packed`, which holds
// layout.size bytes: the header, then every stream's bits from `tokens`
// under `codes`, on the workers, each stream checked right after it is
// written when `check` is set. `last`: no job follows.
Status write_result(PackWork& work, const PackedLayout& layout, const StoredCodes& codes,
                    std::vector<std::span<const Token>> tokens, std::vector<std::uint8_t>& packed, bool check,
                    bool last) {
  work.layout = layout;
  work.codes = codes;
  work.coded_tokens = std::move(tokens);
  work.out = packed;
  write_packed_header(layout, packed);
  if (!check) return for_each_stream(work, step_job<encode_one>, last);
  if (Status ready = prepare_check(work); !ready) return ready;
  if (Status written = for_each_stream(work, encode_and_check_job, last); !written) return written;
  return check_outcome(work);
}

// Puts the dense result in place of the passes' one in `packed` when its
// packed stream is strictly smaller and the writer accepts its layout. The
// codes are those of build_code_tree on the weights stored: the tree every
// reader builds from them. A table that breaks the rules that keep every
// reader able to rebuild the tree and decode each token (weights below
// WEIGHT_BOUND in sum, a weight for every symbol used) is never written.
Status keep_dense_if_smaller(PackWork& work, dense::DenseResult& result, std::vector<std::uint8_t>& packed,
                             bool& dense_written) {
  if (result.size >= static_cast<std::int64_t>(packed.size())) return {};
  CodeTree tree;
  if (!dense::weights_allowed(count_symbols(result.token_lists), result.weights) || !build_code_tree(result.weights, tree)) return {};
  CodeBook codes;
  CostTable code_length;
  assign_codes(tree, codes, code_length);
  const StoredCodes stored = stored_codes(codes);
  std::vector<std::span<const Token>> tokens(result.token_lists.begin(), result.token_lists.end());
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    work.bit_bytes[k] = static_cast<std::size_t>(bytes_of_bits(token_bits(tokens[k], stored.lengths)));
  }
  PackedLayout layout;
  if (!lay_out_packed(result.weights, tree, work.bit_bytes, work.streams, layout)) return {};
  assert(static_cast<std::int64_t>(layout.size) == result.size);
  if (layout.size >= packed.size()) return {};
  packed.resize(layout.size);  // smaller: nothing is allocated
  dense_written = true;
  return write_result(work, layout, stored, std::move(tokens), packed, work.options->check, true);
}

// PackOptions::check of the packed stream written last (in work.out, laid
// out as work.layout), every stream unpacked and compared on the workers.
Status check_result(PackWork& work) {
  if (Status ready = prepare_check(work); !ready) return ready;
  if (Status checked = for_each_stream(work, check_job, true); !checked) return checked;
  return check_outcome(work);
}

// ---- All of it ----

// The passes (and with PackOptions::dense the denser packing), writing the
// smallest packed stream into `packed`.
Status run_passes(PackWork& work, std::vector<std::uint8_t>& packed) {
  const bool with_dense = work.options->dense;
  work.prices = initial_prices();
  work.first_parse_in_search = !with_dense;
  Status status = search_streams(work);
  // The chains are kept until the call ends: freeing them now (while the
  // helpers run) would cost a flush of every helper's address translations.
  if (status) work.meter.search_over();
  dense::DenseResult dense_result;
  if (status && with_dense) status = run_dense(work, dense_result);
  // The smallest pass so far: its layout and codes (its tokens are in
  // best_tokens). Only its packed stream is written, once the passes are over.
  std::size_t best_size = 2147483647;
  PackedLayout best_layout;
  StoredCodes best_codes;
  CodeTree tree;
  CodeBook codes;
  CostTable next_prices;
  PackedLayout layout;
  for (int pass_index = 0; pass_index < PACK_PASSES && status; ++pass_index) {
    // Prices -> tokens (and their tallies).
    if (pass_index > 0 || !work.first_parse_in_search) {
      status = for_each_stream(work, step_job<parse_one>);
      if (!status) break;
    }
    // Tokens -> weights -> tree -> codes and the next pass's prices.
    SymbolCounts counts{};
    for (const TokenTally& tally : work.tallies) {
      for (int s = 0; s < NUM_SYMBOLS; ++s) counts[s] += tally.counts[s];
    }
    const WeightTable weights = scale_symbol_weights(counts);
    build_code_tree(weights, tree);  // cannot fail: there are tokens, and the weights sum below the bound
    assign_codes(tree, codes, next_prices);
    // Codes -> the size of each bit stream -> the packed stream's layout.
    const StoredCodes stored = stored_codes(codes);
    for (std::size_t k = 0; k < work.streams.size(); ++k) {
      work.bit_bytes[k] = static_cast<std::size_t>(bytes_of_bits(tally_bits(work.tallies[k], stored.lengths)));
    }
    status = lay_out_packed(weights, tree, work.bit_bytes, work.streams, layout);
    if (!status) break;
    work.meter.pass_done();
    if (layout.size < best_size) {
      // Only a strictly smaller pass replaces the result, so the earlier of
      // two equal ones stays.
      best_size = layout.size;
      best_layout = layout;
      best_codes = stored;
      std::swap(work.tokens, work.best_tokens);
      std::swap(work.token_count, work.best_token_count);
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
  if (status) {
    try {
      packed.resize(best_size);
    } catch (const std::bad_alloc&) {
      return engine_error(PACK_NO_MEMORY);  // like a failure before the search: no final progress call
    }
    std::vector<std::span<const Token>> tokens(work.streams.size());
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      tokens[k] = work.best_tokens[k].first(work.best_token_count[k]);
    }
    // In the default mode this is the result: its streams are checked as
    // they are written.
    status = write_result(work, best_layout, best_codes, std::move(tokens), packed,
                          !with_dense && work.options->check, !with_dense);
  }
  // The passes' result is the bound: the dense one replaces it only when
  // smaller (and is then checked as it is written).
  if (status && with_dense) {
    bool dense_written = false;
    status = keep_dense_if_smaller(work, dense_result, packed, dense_written);
    if (status && !dense_written && work.options->check) status = check_result(work);
  }
  // A cancel ends the compression without its last value; every other
  // failure here ends with it.
  if (!status && status.error().code == PACK_CANCELLED) return status;
  work.meter.finish();
  return status;
}

// The least work worth a thread of its own, in bytes of input. A helper
// costs 0.5 to 1 ms of processor time a run (its start, its first touches of
// memory, which contend with the others' for the same page tables, its waits
// between the steps), and it saves less wall time the more helpers there
// are. Measured on the sample programs (72,675 bytes, the longest 11 KB) and
// the benchmark's 17 generated programs (59,280 bytes), as medians of 250
// paired runs against gzip -9: 8 KB gave them 6 threads, 1.18 and 1.01 x
// gzip -9's wall time at 3.27 and 2.68 x its processor time; 12 KB 5 and 4
// threads, 1.32 and 1.20 x at 3.18 and 2.40 x; 16 KB gives 4 and 3 threads,
// 1.39 and 1.33 x at 2.97 and 2.21 x, within both bounds (1.5 x and 3 x).
// 30 programs of 64 KB still get a thread per core.
constexpr std::size_t THREAD_BYTES = 16384;

// As many threads as asked for (one per core for 0), but no more than the
// work can use: a thread per stream at most, and no more than the streams'
// bytes divided by the longest stream's (or THREAD_BYTES, when more): a step
// takes at least as long as its longest stream, so further threads would
// only wait, and a stream of a few hundred bytes is not worth a thread.
std::size_t thread_count(const PackOptions& options, std::span<const std::span<const std::uint8_t>> streams) {
  const std::size_t wanted = options.threads > 0 ? static_cast<std::size_t>(options.threads)
                                                 : std::thread::hardware_concurrency();
  std::size_t total = 0;
  std::size_t longest = 0;
  for (const auto& stream : streams) {
    total += stream.size();
    longest = std::max(longest, stream.size());
  }
  const std::size_t useful = total / std::max(longest, THREAD_BYTES);
  return std::clamp<std::size_t>(std::min({wanted, useful, streams.size()}), 1, std::max<std::size_t>(streams.size(), 1));
}

// Sizes every buffer the workers fill, on the caller's thread and once, so
// that the workers allocate nothing (nor make the C library's allocator
// set up memory of their own for their threads). Throws std::bad_alloc.
void size_buffers(PackWork& work, std::size_t threads) {
  const auto streams = work.streams;
  work.order.resize(streams.size());
  std::iota(work.order.begin(), work.order.end(), std::size_t{0});
  // One thread takes the streams as they come, so that the search's values
  // rise as it goes.
  if (threads > 1) {
    std::stable_sort(work.order.begin(), work.order.end(),
                     [&](std::size_t a, std::size_t b) { return streams[a].size() > streams[b].size(); });
  }
  work.cells.resize(streams.size());
  work.tokens.resize(streams.size());
  work.best_tokens.resize(streams.size());
  work.token_memory.reset(new Token[2 * static_cast<std::size_t>(work.total_bytes)]);
  Token* buffer = work.token_memory.get();
  std::size_t longest = 0;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    const std::size_t n = streams[k].size();
    work.cells[k].reserve(n + 1);
    work.tokens[k] = std::span(buffer, n);
    work.best_tokens[k] = std::span(buffer + n, n);
    buffer += 2 * n;
    if (n <= static_cast<std::size_t>(MAX_STREAM_SIZE)) longest = std::max(longest, n);
  }
  work.token_count.resize(streams.size());
  work.best_token_count.resize(streams.size());
  work.tallies.resize(streams.size());
  work.bit_bytes.resize(streams.size());
  work.narrowed.resize(streams.size());
  work.failed.resize(streams.size());
  work.chains.resize(threads);
  for (SearchChains& chains : work.chains) reserve_chains(chains, longest);
}

Status pack(PackContext& context, std::span<const std::span<const std::uint8_t>> streams,
            std::vector<std::uint8_t>& packed) {
  if (streams.size() > static_cast<std::size_t>(MAX_STREAMS)) return engine_error(PACK_TOO_MANY_FILES);
  std::int64_t total = 0;
  for (const auto& stream : streams) total += static_cast<std::int64_t>(stream.size());
  // Nothing to code: a tree without a leaf cannot be written or read.
  if (total == 0) return engine_error(PACK_NO_DATA);
  if (total > MAX_TOTAL_BYTES) return engine_error(PACK_INPUT_TOO_BIG);

  PackWork work;
  work.options = &context.options;
  work.meter = PackMeter(context.options, total);
  work.streams = streams;
  work.total_bytes = total;
  const std::size_t threads = thread_count(context.options, streams);
  report_start(work);
  // Declared after the work it is given, so that its threads are joined
  // before that goes. The caller is one of the threads. Its helpers start
  // while the caller sizes the buffers.
  WorkerPool pool(threads - 1);
  if (threads > 1) pool.launch();
  work.pool = &pool;
  try {
    size_buffers(work, threads);
  } catch (const std::bad_alloc&) {
    // As a search that ran out of memory: the last value follows.
    work.meter.finish();
    return engine_error(PACK_NO_MEMORY);
  }
  if (Status packed_ok = run_passes(work, packed); !packed_ok) return packed_ok;
  // Each stream's bits, from the layout written last: what its place in the
  // directory spans.
  context.stream_bytes.resize(streams.size());
  for (std::size_t k = 0; k < streams.size(); ++k) {
    context.stream_bytes[k] = static_cast<std::int32_t>(stream_bits(work.layout, k, packed).size());
  }
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> compress_streams(PackContext& context,
                                                   std::span<const std::span<const std::uint8_t>> streams) {
  std::vector<std::uint8_t> packed;
  context.stream_bytes.clear();
  Status status;
  try {
    status = pack(context, streams, packed);
  } catch (const std::bad_alloc&) {
    status = engine_error(PACK_NO_MEMORY);
  }
  if (!status) {
    context.stream_bytes.clear();
    return std::move(status).error();
  }
  return packed;
}

}  // namespace prgpack::engine
