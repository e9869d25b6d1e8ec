// Memory running out at every allocation of the engine in turn: a call ends
// either as it would with enough memory or in -1 with PACK_NO_MEMORY, never
// with an exception, and it releases all the memory it took.
//
// This program replaces the global operator new: while a test arms it, the
// Nth allocation (counted over all threads) fails, and every allocation and
// release is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <tuple>

#include "support.h"

namespace {

std::atomic<long> live_blocks{0};    // allocated and not yet released
std::atomic<long> armed_count{0};    // allocations since arm()
std::atomic<long> fail_at{0};        // the allocation that fails; 0: none
std::atomic<bool> failed{false};     // the armed failure happened

void* allocate(std::size_t size, std::size_t alignment) {
  const long nth = fail_at.load() != 0 ? armed_count.fetch_add(1) + 1 : 0;
  if (nth != 0 && nth == fail_at.load()) {
    failed.store(true);
    return nullptr;
  }
  if (size == 0) size = 1;
  void* block = alignment <= alignof(std::max_align_t)
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (block != nullptr) live_blocks.fetch_add(1);
  return block;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  live_blocks.fetch_sub(1);
  std::free(block);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* block = allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace prgpack::engine::testing {
namespace {

void arm(long nth) {
  failed.store(false);
  armed_count.store(0);
  fail_at.store(nth);
}

// True when the armed failure happened.
bool disarm() {
  fail_at.store(0);
  return failed.load();
}

// Runs `call` (which returns its result code and error) with the Nth
// allocation failing, for N = 1, 2, ... until a run no longer meets the
// failure; every run must succeed like `expect_success` or end in -1 with
// PACK_NO_MEMORY, and give back every block. Returns the number of runs.
template <class Call, class Check>
long sweep(const char* what, Call call, Check expect_success) {
  for (long nth = 1;; ++nth) {
    const long before = live_blocks.load();
    std::int32_t result = 0;
    ErrorCode error = NO_FAILURE;
    bool hit = false;
    {
      std::vector<std::uint8_t> out;
      arm(nth);
      std::tie(result, error) = call(out);
      hit = disarm();
      if (result >= 0) {
        EXPECT_EQ(error, NO_FAILURE) << what << ", allocation " << nth;
        expect_success(result, out, nth);
      } else {
        EXPECT_EQ(error, PACK_NO_MEMORY) << what << ", allocation " << nth;
        EXPECT_TRUE(out.empty()) << what << ", allocation " << nth;
      }
    }
    EXPECT_EQ(live_blocks.load(), before) << what << ": blocks kept after allocation " << nth << " failed";
    if (!hit) {
      EXPECT_GE(result, 0) << what << ": the run without a failure must succeed";
      return nth;
    }
    if (::testing::Test::HasFailure()) return nth;
  }
}

std::vector<std::vector<std::uint8_t>> sample_streams() {
  std::mt19937 rng(3);
  return {generate(Shape::Text, 900, rng), {}, generate(Shape::Runs, 400, rng), generate(Shape::Periodic, 700, rng)};
}

std::int32_t progress_calls = 0;
void count_progress(std::int32_t, void*) { ++progress_calls; }

// Sweeps compress_streams on `threads` threads: every run gives `expected`
// or ends in PACK_NO_MEMORY.
void sweep_compression(const char* what, std::span<const std::span<const std::uint8_t>> streams,
                       const std::vector<std::uint8_t>& expected, int threads, bool dense) {
  SCOPED_TRACE(threads);
  const long runs = sweep(
      what,
      [&](std::vector<std::uint8_t>& out) {
        PackContext context;
        context.options.threads = threads;
        context.options.dense = dense;
        context.options.progress = count_progress;
        ErrorCode code = NO_FAILURE;
        const std::int32_t size = compress(context, streams, out, &code);
        return std::make_pair(size, code);
      },
      [&](std::int32_t size, const std::vector<std::uint8_t>& out, long nth) {
        EXPECT_EQ(static_cast<std::size_t>(size), out.size());
        EXPECT_EQ(out, expected) << "allocation " << nth;
      });
  EXPECT_GT(runs, 5);
}

TEST(AllocationFailure, CompressionOnEveryThreadCount) {
  const auto data = sample_streams();
  const auto streams = spans_of(data);
  std::vector<std::uint8_t> expected;
  ASSERT_GT(compress(streams, expected), 0);
  for (const int threads : {1, 2, 4}) sweep_compression("compress_streams", streams, expected, threads, false);
}

// Streams large enough for several threads (the engine starts no more than
// their bytes over the longest stream's, or over 16 KB, allow: here 4), with
// the check before returning: its decoders and buffers are allocated too.
TEST(AllocationFailure, CompressionOnSeveralThreadsWithTheCheck) {
  std::mt19937 rng(11);
  const std::vector<std::vector<std::uint8_t>> data = {
      generate(Shape::Text, 17000, rng), generate(Shape::Mixed, 16500, rng), generate(Shape::Periodic, 17000, rng),
      generate(Shape::Runs, 16700, rng)};
  const auto streams = spans_of(data);
  std::vector<std::uint8_t> expected;
  ASSERT_GT(compress(streams, expected), 0);
  for (const int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    const long runs = sweep(
        "compress_streams, checked",
        [&](std::vector<std::uint8_t>& out) {
          PackContext context;
          context.options.threads = threads;
          context.options.check = true;
          ErrorCode code = NO_FAILURE;
          const std::int32_t size = compress(context, streams, out, &code);
          return std::make_pair(size, code);
        },
        [&](std::int32_t, const std::vector<std::uint8_t>& out, long nth) { EXPECT_EQ(out, expected) << nth; });
    EXPECT_GT(runs, 5);
  }
}

// The denser mode: its search, its parses on the workers and the writing of
// its result.
TEST(AllocationFailure, DenseCompressionOnEveryThreadCount) {
  const auto data = sample_streams();
  const auto streams = spans_of(data);
  std::vector<std::uint8_t> expected;
  PackContext once;
  once.options.dense = true;
  ASSERT_GT(compress(once, streams, expected), 0);
  std::vector<std::uint8_t> plain;
  ASSERT_GT(compress(streams, plain), 0);
  ASSERT_LT(expected.size(), plain.size());  // the dense result is the one written
  for (const int threads : {1, 2}) sweep_compression("compress_streams, dense", streams, expected, threads, true);
}

TEST(AllocationFailure, Decoding) {
  const auto data = sample_streams();
  std::vector<std::uint8_t> packed;
  ASSERT_GT(compress(spans_of(data), packed), 0);
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(data.size()); ++k) {
    sweep(
        "decompress_stream",
        [&](std::vector<std::uint8_t>& out) {
          DecodeContext context;
          ErrorCode code = NO_FAILURE;
          const std::int32_t size = decompress(context, packed, k, out, &code);
          return std::make_pair(size, code);
        },
        [&](std::int32_t, const std::vector<std::uint8_t>& out, long) { EXPECT_EQ(out, data[static_cast<std::size_t>(k)]); });
  }
  sweep(
      "packed_stream_count",
      [&](std::vector<std::uint8_t>&) {
        ErrorCode code = NO_FAILURE;
        const std::int32_t count = stream_count(packed, &code);
        return std::make_pair(count, code);
      },
      [&](std::int32_t count, const std::vector<std::uint8_t>&, long) {
        EXPECT_EQ(count, static_cast<std::int32_t>(data.size()));
      });
}

// The default options: one thread per core.
TEST(AllocationFailure, DefaultOptions) {
  const auto data = sample_streams();
  const auto streams = spans_of(data);
  std::vector<std::uint8_t> expected;
  ASSERT_GT(compress(streams, expected), 0);
  sweep(
      "compress_streams",
      [&](std::vector<std::uint8_t>& out) {
        ErrorCode code = NO_FAILURE;
        const std::int32_t size = compress(streams, out, &code);
        return std::make_pair(size, code);
      },
      [&](std::int32_t, const std::vector<std::uint8_t>& out, long) { EXPECT_EQ(out, expected); });
}

}  // namespace
}  // namespace prgpack::engine::testing
