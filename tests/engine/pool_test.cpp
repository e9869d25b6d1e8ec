// The worker pool: every item of every job runs exactly once, on a worker
// the pool knows, whatever the item counts, the number of helpers, the
// pauses between jobs (helpers that spin and helpers that sleep) and the
// job that is announced as the last.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/pool.h"

namespace prgpack::engine {
namespace {

struct Tally {
  std::vector<std::atomic<int>> runs;  // per item
  std::atomic<int> bad_worker{0};
  std::size_t workers = 0;
  explicit Tally(std::size_t items) : runs(items) {}
};

void count_item(void* context, std::size_t item, std::size_t worker) noexcept {
  auto* tally = static_cast<Tally*>(context);
  tally->runs[item].fetch_add(1);
  if (worker >= tally->workers) tally->bad_worker.fetch_add(1);
  // Some items take a while, so that helpers find the job still running.
  if (item % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void expect_each_once(const Tally& tally, std::size_t count, const std::string& what) {
  for (std::size_t item = 0; item < count; ++item) {
    ASSERT_EQ(tally.runs[item].load(), 1) << what << ", item " << item;
  }
  ASSERT_EQ(tally.bad_worker.load(), 0) << what;
}

TEST(Pool, EveryItemOfEveryJobRunsOnce) {
  std::mt19937 rng(5);
  for (const std::size_t helpers : {0u, 1u, 3u, 7u}) {
    WorkerPool pool(helpers);
    if (helpers % 2 == 1) pool.launch();  // started before the first job, or by it
    for (int job = 0; job < 150; ++job) {
      const std::size_t count = job % 10 == 0 ? 0 : rng() % 40;
      Tally tally(count);
      tally.workers = pool.caller() + 1;
      pool.start(count_item, &tally, count, job == 149);
      pool.finish();
      expect_each_once(tally, count, std::to_string(helpers) + " helpers, job " + std::to_string(job));
      // Pauses long enough for the helpers to sleep between some jobs.
      if (job % 13 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
}

// The caller's form of waiting while a job runs: signals wake it, and the
// job's end does too.
TEST(Pool, TheCallerWaitsForSignalsAndForTheEnd) {
  WorkerPool pool(3);
  struct Signals {
    WorkerPool* pool;
    std::atomic<int> done{0};
  } signals{&pool};
  const auto job = [](void* context, std::size_t, std::size_t) noexcept {
    auto* s = static_cast<Signals*>(context);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    s->done.fetch_add(1);
    s->pool->signal();
  };
  for (int round = 0; round < 20; ++round) {
    signals.done = 0;
    pool.start(job, &signals, 6);
    bool all_done = false;
    while (!all_done) {
      const std::size_t seen = pool.signal_count();
      all_done = pool.wait(seen, std::chrono::milliseconds(20));
    }
    pool.finish();
    EXPECT_EQ(signals.done.load(), 6) << "round " << round;
  }
}

}  // namespace
}  // namespace prgpack::engine
