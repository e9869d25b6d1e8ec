// The worker threads of one compression call.
#include "engine/pool.h"

#include <cassert>
#include <exception>

namespace prgpack::engine {

namespace {

// How long a worker that found nothing to do looks for more before it
// sleeps. The driver's work between two steps takes some microseconds;
// sleeping and being woken costs a system call on each side, but a spinning
// thread takes the processor from others (on the sample programs, 4 to 6
// threads: 5 microseconds cost 0.4 to 0.6 ms less processor time a run than
// 20, and no more wall time; 50 cost 0.4 ms more than 10).
constexpr std::chrono::microseconds SPIN_TIME{5};

// Spinning checks the clock once per this many looks.
constexpr int LOOKS_PER_CLOCK = 64;

std::uint32_t job_of(std::uint64_t ticket) { return static_cast<std::uint32_t>(ticket >> 32); }
std::size_t count_of(std::uint64_t ticket) { return static_cast<std::size_t>((ticket >> 16) & 0xFFFF); }
std::size_t next_of(std::uint64_t ticket) { return static_cast<std::size_t>(ticket & 0xFFFF); }

// Tells the processor that this is a spin loop (a hyperthread sibling gets
// the core meanwhile).
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// Looks at `done` until it holds or SPIN_TIME has passed; true when it holds.
template <class Done>
bool spin_until(Done done) {
  const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
  for (;;) {
    for (int i = 0; i < LOOKS_PER_CLOCK; ++i) {
      if (done()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace

WorkerPool::~WorkerPool() {
  stopping_.store(true);
  {
    const std::lock_guard lock(mutex_);
  }
  work_ready_.notify_all();
  // The first helper has started the others by the time it ends.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::start(JobFn job, void* context, std::size_t count, bool last) {
  assert(unfinished_.load() == 0 && count <= MAX_ITEMS);
  // No item of the previous job is unfinished, so no worker reads these now.
  job_ = job;
  context_ = context;
  unfinished_.store(count, std::memory_order_relaxed);
  closing_.store(last, std::memory_order_relaxed);
  const std::uint64_t next_job = std::uint64_t{job_of(ticket_.load(std::memory_order_relaxed)) + 1u} << 32;
  ticket_.store(next_job | static_cast<std::uint64_t>(count) << 16);
  if (count > 1 && sleeping_helpers_.load() > 0) {
    {
      const std::lock_guard lock(mutex_);
    }
    work_ready_.notify_all();
  }
  if (count > 1) launch();
}

void WorkerPool::launch() {
  if (launched_ || wanted_ == 0) return;
  launched_ = true;
  // The caller starts the first helper only, which starts the others
  // before it takes an item: starting a thread takes a while, and the
  // caller works meanwhile. But it first waits for that helper to run. The
  // system often puts a new thread on the processor of the thread that
  // started it, and there the helper takes over while the caller waits in
  // line behind it, runnable, until the system moves it elsewhere (up to a
  // few milliseconds, with the longest stream in its hands). A caller that
  // waits is woken by the helper onto a free processor. It spins first, as
  // the workers do: the helper mostly runs within microseconds, and a
  // processor left idle on a virtual machine takes long to wake again (to
  // sleep at once made runs 1 to 1.5 ms longer). On the sample programs the
  // wait took 1.3 to 1.5 ms off a run of 6 to 7.5 ms.
  try {
    threads_.resize(wanted_);
    threads_[0] = std::thread(&WorkerPool::work, this, std::size_t{0});
    const auto running = [&] { return first_running_.load(); };
    if (!spin_until(running)) {
      std::unique_lock lock(mutex_);
      caller_.wait(lock, running);
    }
  } catch (const std::exception&) {
    // No memory for the thread's state or stack, or a limit of the system
    // on threads: the caller does the work alone.
  }
}

void WorkerPool::launch_others() noexcept {
  for (std::size_t worker = 1; worker < threads_.size(); ++worker) {
    try {
      threads_[worker] = std::thread(&WorkerPool::work, this, worker);
    } catch (const std::exception&) {
      return;  // as when the first cannot be started: fewer helpers work
    }
  }
}

bool WorkerPool::claim(std::size_t& item, std::uint32_t& job) {
  std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    job = job_of(ticket);
    if (next_of(ticket) >= count_of(ticket)) return false;
    if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire, std::memory_order_acquire)) {
      item = next_of(ticket);
      return true;
    }
  }
}

void WorkerPool::run_item(std::size_t item, std::size_t worker) {
  job_(context_, item, worker);
  if (unfinished_.fetch_sub(1) == 1 && caller_sleeping_.load()) {
    {
      const std::lock_guard lock(mutex_);
    }
    caller_.notify_all();
  }
}

bool WorkerPool::run_one() {
  std::size_t item = 0;
  std::uint32_t job = 0;
  if (!claim(item, job)) return false;
  run_item(item, caller());
  return true;
}

std::size_t WorkerPool::signal_count() const { return signals_.load(); }

bool WorkerPool::wait(std::size_t seen_signals, std::chrono::milliseconds timeout) {
  const auto woken = [&] { return unfinished_.load() == 0 || signals_.load() != seen_signals; };
  if (!spin_until(woken)) {
    std::unique_lock lock(mutex_);
    caller_sleeping_.store(true);
    caller_.wait_for(lock, timeout, woken);
    caller_sleeping_.store(false);
  }
  return unfinished_.load() == 0;
}

void WorkerPool::finish() {
  while (run_one()) {
  }
  const auto done = [&] { return unfinished_.load() == 0; };
  if (spin_until(done)) return;
  std::unique_lock lock(mutex_);
  caller_sleeping_.store(true);
  caller_.wait(lock, done);
  caller_sleeping_.store(false);
}

void WorkerPool::signal() {
  signals_.fetch_add(1);
  if (caller_sleeping_.load()) {
    {
      const std::lock_guard lock(mutex_);
    }
    caller_.notify_all();
  }
}

void WorkerPool::wait_for_job(std::uint32_t job) {
  const auto woken = [&] { return stopping_.load() || job_of(ticket_.load()) != job; };
  if (spin_until(woken)) return;
  std::unique_lock lock(mutex_);
  sleeping_helpers_.fetch_add(1);
  work_ready_.wait(lock, woken);
  sleeping_helpers_.fetch_sub(1);
}

void WorkerPool::work(std::size_t worker) noexcept {
  if (worker == 0) {
    {
      const std::lock_guard lock(mutex_);
      first_running_.store(true);
    }
    caller_.notify_all();  // the caller waits for it in launch()
    launch_others();
  }
  for (;;) {
    std::size_t item = 0;
    std::uint32_t job = 0;
    if (claim(item, job)) {
      run_item(item, worker);
      continue;
    }
    if (closing_.load()) return;
    wait_for_job(job);
    if (stopping_.load()) return;
  }
}

}  // namespace prgpack::engine
