// The worker threads of one compression call (engine-internal).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace prgpack::engine {

// One item of a job, run by worker `worker` (0 .. thread count - 1). It must
// not throw.
using JobFn = void (*)(void* context, std::size_t item, std::size_t worker) noexcept;

// Threads that take the items of one job at a time, each item exactly once
// and in increasing order of taking. The pool lives for one call: the
// destructor stops and joins every thread.
class WorkerPool {
 public:
  // Starts up to `wanted` threads. A thread that cannot be started (no
  // memory, a limit of the system) leaves the pool smaller, possibly empty.
  explicit WorkerPool(std::size_t wanted) noexcept;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t size() const { return threads_.size(); }

  // Hands the items 0 .. count - 1 of `job` to the threads and returns at
  // once. Only one job runs at a time; the pool must not be empty.
  void start(JobFn job, void* context, std::size_t count);

  // How often signal() was called so far.
  std::size_t signal_count();

  // Waits until the job's items are all done, or signal() has been called
  // since signal_count() gave `seen_signals`, or `timeout` passes. Returns
  // true when all items are done.
  bool wait(std::size_t seen_signals, std::chrono::milliseconds timeout);

  // Waits until the job's items are all done.
  void finish();

  // Wakes the caller waiting in wait().
  void signal();

 private:
  void work(std::size_t worker) noexcept;

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job was started, or the pool stops
  std::condition_variable caller_;      // items were finished, or signal() was called
  JobFn job_ = nullptr;
  void* context_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;      // the next item to hand out
  std::size_t finished_ = 0;  // items done
  std::size_t signals_ = 0;
  bool stopping_ = false;
};

}  // namespace prgpack::engine
