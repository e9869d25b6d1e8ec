// The C interface on several threads: separate handles at once, and (built
// for ThreadSanitizer too) the thread count and a cancel from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "c_api_support.h"

namespace prgpack::test {
namespace {

// Separate handles on separate threads at once give what one thread gives.
TEST(CApiThreads, HandlesOnSeveralThreads) {
  std::vector<std::vector<Bytes>> inputs;
  std::mt19937 random(9);
  for (int t = 0; t < 8; ++t) {
    std::vector<Bytes> files;
    for (int i = 0; i < 3; ++i) {
      Bytes code(500 + random() % 2000);
      for (auto& b : code) b = static_cast<std::uint8_t>(random() % 16);
      // Appended, not "p" + to_string(i): g++ 12 warns falsely (-Wrestrict) on that form.
      std::string name = "p";
      name += std::to_string(i);
      files.push_back(program_file(name, fargo_data(Fargo::v1, "c", code)));
    }
    inputs.push_back(files);
  }
  std::vector<Bytes> expected;
  for (const auto& files : inputs) expected.push_back(pack(packer_of(files).get()).file);

  std::vector<Bytes> got(inputs.size());
  std::vector<int> progress_calls(inputs.size());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 3; ++repeat) {
        const Packer p = packer_of(inputs[t]);
        prgpack_packer_set_progress(p.get(), [](int, void* user) { ++*static_cast<int*>(user); },
                                    &progress_calls[t]);
        uint8_t* out = nullptr;
        size_t size = 0;
        if (prgpack_packer_pack(p.get(), "archive.92s", &out, &size) != PRGPACK_OK) {
          ++failures;
          continue;
        }
        got[t] = take(out, size);
        const Archive a = new_archive();
        if (prgpack_archive_load(a.get(), got[t].data(), got[t].size()) != PRGPACK_OK) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(got, expected);
  for (const int calls : progress_calls) EXPECT_GT(calls, 0);
}

// What one pack gives: its status, archive and progress values.
struct PackRun {
  int status = -1;
  Bytes file;
  std::vector<int> progress;
};

void record(int per_mille, void* user) { static_cast<std::vector<int>*>(user)->push_back(per_mille); }

PackRun run_with_threads(const std::vector<Bytes>& files, bool dense, int threads) {
  const Packer p = packer_of(files, true, dense);
  PackRun r;
  EXPECT_EQ(prgpack_packer_set_threads(p.get(), threads), PRGPACK_OK);
  prgpack_packer_set_progress(p.get(), record, &r.progress);
  const Packed packed = pack(p.get());
  r.status = packed.status;
  r.file = packed.file;
  return r;
}

// 1 (the caller alone), 2, 0 (one per core) and more threads than programs:
// the same archive and the same progress values, with and without -x.
TEST(CApiThreads, EveryThreadCountGivesTheSameBytesAndProgress) {
  const std::vector<Bytes> samples = read_all(sample_paths());
  for (const bool dense : {false, true}) {
    const PackRun one = run_with_threads(samples, dense, 1);
    ASSERT_EQ(one.status, PRGPACK_OK);
    ASSERT_FALSE(one.progress.empty());
    EXPECT_EQ(one.progress.back(), 1000);
    for (const int threads : {2, 0, 64}) {
      const PackRun other = run_with_threads(samples, dense, threads);
      EXPECT_EQ(other.status, PRGPACK_OK) << threads;
      EXPECT_EQ(other.file, one.file) << threads << (dense ? " dense" : "");
      EXPECT_EQ(other.progress, one.progress) << threads << (dense ? " dense" : "");
    }
  }
}

// A cancel from a second thread while the pack runs. The callback waits at
// its first value until the other thread has cancelled, so that the cancel
// surely comes while the pack runs; the pack then ends with
// PRGPACK_CANCELLED, and the next one is whole.
TEST(CApiThreads, CancelFromAnotherThread) {
  const std::vector<Bytes> samples = read_all(sample_paths());
  for (const bool dense : {false, true}) {
    for (const int threads : {1, 0}) {
      SCOPED_TRACE(::testing::Message() << (dense ? "dense, " : "") << threads << " threads");
      const Packer p = packer_of(samples, true, dense);
      ASSERT_EQ(prgpack_packer_set_threads(p.get(), threads), PRGPACK_OK);
      struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        bool packing = false;
        bool cancelled = false;
      } meeting;
      prgpack_packer_set_progress(
          p.get(),
          [](int, void* user) {
            auto* m = static_cast<Meeting*>(user);
            std::unique_lock lock(m->mutex);
            if (m->packing) return;
            m->packing = true;
            m->changed.notify_all();
            m->changed.wait(lock, [m] { return m->cancelled; });
          },
          &meeting);
      std::thread canceller([&] {
        std::unique_lock lock(meeting.mutex);
        meeting.changed.wait(lock, [&] { return meeting.packing; });
        EXPECT_EQ(prgpack_packer_cancel(p.get()), PRGPACK_OK);
        meeting.cancelled = true;
        meeting.changed.notify_all();
      });
      const Packed cancelled = pack(p.get());
      canceller.join();
      EXPECT_EQ(cancelled.status, PRGPACK_CANCELLED);
      EXPECT_EQ(cancelled.message, "Packing cancelled");

      prgpack_packer_set_progress(p.get(), nullptr, nullptr);
      const Packed whole = pack(p.get());
      EXPECT_EQ(whole.status, PRGPACK_OK);
      EXPECT_EQ(whole.file, pack(packer_of(samples, true, dense).get()).file);
    }
  }
}

// Cancels from another thread at any moment, between packs as well as
// during them: each pack ends whole (the same archive) or cancelled, and a
// cancel between two packs never reaches the second.
TEST(CApiThreads, CancelsAtAnyMoment) {
  const std::vector<Bytes> files = read_all(example_paths());
  const Packer p = packer_of(files);
  const Packed expected = pack(p.get());
  ASSERT_EQ(expected.status, PRGPACK_OK);
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    std::mt19937 random(3);
    while (!stop.load()) {
      EXPECT_EQ(prgpack_packer_cancel(p.get()), PRGPACK_OK);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
    }
  });
  for (int round = 0; round < 60; ++round) {
    uint8_t* out = nullptr;
    size_t size = 0;
    const int status = prgpack_packer_pack(p.get(), "archive.92s", &out, &size);
    if (status == PRGPACK_OK) {
      EXPECT_EQ(take(out, size), expected.file);
    } else {
      EXPECT_EQ(status, PRGPACK_CANCELLED);
    }
  }
  stop.store(true);
  canceller.join();
  // The one thread that packs, alone again: every pack whole.
  for (int round = 0; round < 3; ++round) EXPECT_EQ(pack(p.get()).file, expected.file);
}

}  // namespace
}  // namespace prgpack::test
