// The worker threads of one compression call.
#include "engine/pool.h"

#include <exception>

namespace prgpack::engine {

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::start(JobFn job, void* context, std::size_t count) {
  {
    const std::lock_guard lock(mutex_);
    job_ = job;
    context_ = context;
    count_ = count;
    next_ = 0;
    finished_ = 0;
  }
  work_ready_.notify_all();
  if (threads_.size() < wanted_) {
    try {
      threads_.reserve(wanted_);
      while (threads_.size() < wanted_) threads_.emplace_back(&WorkerPool::work, this, threads_.size());
    } catch (const std::exception&) {
      // No memory for the thread's state or stack, or a limit of the system
      // on threads: the caller and the helpers started so far do the work.
      wanted_ = threads_.size();
    }
  }
}

bool WorkerPool::take(std::size_t& item) {
  const std::lock_guard lock(mutex_);
  if (next_ >= count_) return false;
  item = next_++;
  return true;
}

void WorkerPool::done_one() {
  bool all = false;
  {
    const std::lock_guard lock(mutex_);
    all = ++finished_ == count_;
  }
  if (all) caller_.notify_all();
}

bool WorkerPool::run_one() {
  std::size_t item = 0;
  if (!take(item)) return false;
  job_(context_, item, caller());
  done_one();
  return true;
}

bool WorkerPool::wait(std::size_t seen_signals, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  caller_.wait_for(lock, timeout, [&] { return finished_ == count_ || signals_ != seen_signals; });
  return finished_ == count_;
}

std::size_t WorkerPool::signal_count() {
  const std::lock_guard lock(mutex_);
  return signals_;
}

void WorkerPool::finish() {
  while (run_one()) {
  }
  std::unique_lock lock(mutex_);
  caller_.wait(lock, [&] { return finished_ == count_; });
}

void WorkerPool::signal() {
  {
    const std::lock_guard lock(mutex_);
    ++signals_;
  }
  caller_.notify_all();
}

void WorkerPool::work(std::size_t worker) noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || next_ < count_; });
    if (stopping_) return;
    const std::size_t item = next_++;
    const JobFn job = job_;
    void* const context = context_;
    lock.unlock();
    job(context, item, worker);
    lock.lock();
    if (++finished_ == count_) caller_.notify_all();
  }
}

}  // namespace prgpack::engine
