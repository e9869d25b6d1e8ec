// The worker threads of one compression call (engine-internal).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace prgpack::engine {

// One item of a job, run by worker `worker` (0 .. helpers, the caller being
// the last). It must not throw.
using JobFn = void (*)(void* context, std::size_t item, std::size_t worker) noexcept;

// The caller and up to `helpers` threads take the items of one job at a time,
// each item exactly once and in increasing order of taking. The helper
// threads are started by the first job of more than one item (the caller
// starts the first helper and waits until it runs; that helper starts the
// others), so that the caller and the first of them work while the others
// are being started; the destructor stops and joins them.
//
// A worker takes its next item itself, with one atomic step on the job's
// ticket; nobody hands items out. A helper that finds no item left spins a
// little while for the next job, which often follows within microseconds
// (the driver's work between two steps is short), and only then sleeps; a
// new job wakes the sleeping helpers, and only when there are any. The
// caller waits for the last item the same way, and is woken by the worker
// that finishes it.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t helpers) noexcept : wanted_(helpers), caller_index_(helpers) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The worker number of the caller: one more than the last helper's.
  std::size_t caller() const { return caller_index_; }

  // Starts the helpers now (the first start() of more than one item does
  // it otherwise), so that they are ready when the first job comes.
  void launch();

  // Hands the items 0 .. count - 1 (at most MAX_ITEMS) of `job` to the
  // helpers (starting them the first time; one that cannot be started, for
  // want of memory or by a limit of the system, leaves fewer) and returns at
  // once. Only one job runs at a time: the previous one must be finished.
  // `last`: no job follows, so helpers that find no item left end at once
  // (the destructor need not wake them).
  void start(JobFn job, void* context, std::size_t count, bool last = false);

  // Runs the next item of the job on the caller's thread; false when every
  // item has been taken.
  bool run_one();

  // How often signal() was called so far.
  std::size_t signal_count() const;

  // Waits until the job's items are all done, or signal() has been called
  // since signal_count() gave `seen_signals`, or `timeout` passes. Returns
  // true when all items are done.
  bool wait(std::size_t seen_signals, std::chrono::milliseconds timeout);

  // Runs items on the caller's thread while there are any, then waits until
  // the job's items are all done.
  void finish();

  // Wakes the caller waiting in wait().
  void signal();

  static constexpr std::size_t MAX_ITEMS = 0xFFFF;

 private:
  void work(std::size_t worker) noexcept;
  // Run by the first helper: starts the others, as many as will start.
  void launch_others() noexcept;
  // Takes the next item of the job in the ticket; false when there is none,
  // with the job's number in `job`.
  bool claim(std::size_t& item, std::uint32_t& job);
  void run_item(std::size_t item, std::size_t worker);
  // Until the ticket holds another job than `job`, or the pool stops.
  void wait_for_job(std::uint32_t job);

  const std::size_t wanted_;
  const std::size_t caller_index_;
  bool launched_ = false;  // the first helper was asked to start
  std::atomic<bool> first_running_{false};  // set by helper 0 as it starts
  // The helpers, by worker number: element 0 written by the caller, the
  // others by helper 0 before it takes an item; joined by the destructor
  // (helper 0 first, after which no other is being started).
  std::vector<std::thread> threads_;
  // The job: its number (bits 32 to 63), its item count (16 to 31) and the
  // next item to take (0 to 15). A worker takes item i by moving the ticket
  // from i to i + 1; it reads job_ and context_ only then, while the job
  // still has an unfinished item, so start() never writes them under it.
  std::atomic<std::uint64_t> ticket_{0};
  JobFn job_ = nullptr;
  void* context_ = nullptr;
  std::atomic<std::size_t> unfinished_{0};  // items of the job not yet done
  std::atomic<std::size_t> signals_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closing_{false};  // the job running is the last
  // Sleeping: a helper waits on work_ready_, the caller on caller_, both
  // under mutex_; the counts tell a waker whether anyone sleeps at all.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable caller_;
  std::atomic<std::size_t> sleeping_helpers_{0};
  std::atomic<bool> caller_sleeping_{false};
};

}  // namespace prgpack::engine
