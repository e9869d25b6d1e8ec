// The worker threads of one compression call (engine-internal).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace prgpack::engine {

// One item of a job, run by worker `worker` (0 .. helpers, the caller being
// the last). It must not throw.
using JobFn = void (*)(void* context, std::size_t item, std::size_t worker) noexcept;

// The caller and up to `helpers` threads take the items of one job at a time,
// each item exactly once and in increasing order of taking. The helper
// threads are started by the first job, so that the first of them work while
// the others are being started; the destructor stops and joins them.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t helpers) noexcept : wanted_(helpers), caller_index_(helpers) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The worker number of the caller: one more than the last helper's.
  std::size_t caller() const { return caller_index_; }

  // Hands the items 0 .. count - 1 of `job` to the helpers (starting them
  // the first time; one that cannot be started, for want of memory or by a
  // limit of the system, leaves fewer) and returns at once. Only one job
  // runs at a time.
  void start(JobFn job, void* context, std::size_t count);

  // Runs the next item of the job on the caller's thread; false when every
  // item has been taken.
  bool run_one();

  // How often signal() was called so far.
  std::size_t signal_count();

  // Waits until the job's items are all done, or signal() has been called
  // since signal_count() gave `seen_signals`, or `timeout` passes. Returns
  // true when all items are done.
  bool wait(std::size_t seen_signals, std::chrono::milliseconds timeout);

  // Runs items on the caller's thread while there are any, then waits until
  // the job's items are all done.
  void finish();

  // Wakes the caller waiting in wait().
  void signal();

 private:
  void work(std::size_t worker) noexcept;
  // Takes the next item under the lock; false when there is none.
  bool take(std::size_t& item);
  void done_one();

  std::size_t wanted_;
  const std::size_t caller_index_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job was started, or the pool stops
  std::condition_variable caller_;      // the job was finished, or signal() was called
  JobFn job_ = nullptr;
  void* context_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;      // the next item to hand out
  std::size_t finished_ = 0;  // items done
  std::size_t signals_ = 0;
  bool stopping_ = false;
};

}  // namespace prgpack::engine
