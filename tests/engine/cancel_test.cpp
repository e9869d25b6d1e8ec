// PackOptions::cancel: a compression asked to stop ends at its next check
// with PACK_CANCELLED, and the same context packs afterwards as if nothing
// had happened.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support.h"

namespace prgpack::engine::testing {
namespace {

// Streams whose compression reports a few hundred values in either mode.
std::vector<std::vector<std::uint8_t>> cancel_input() {
  std::mt19937 rng(4711);
  return {generate(Shape::Text, 9000, rng), generate(Shape::Runs, 3000, rng), generate(Shape::Mixed, 6000, rng)};
}

// Records the values and sets the flag at call number `cancel_at` (from 0).
struct Canceller {
  std::atomic<bool> flag{false};
  std::size_t cancel_at = SIZE_MAX;
  std::vector<std::int32_t> values;
};

void record_and_cancel(std::int32_t per_mille, void* user) {
  auto* c = static_cast<Canceller*>(user);
  if (c->values.size() == c->cancel_at) c->flag.store(true);
  c->values.push_back(per_mille);
}

struct Outcome {
  ErrorCode error = NO_FAILURE;
  std::string message;
  std::vector<std::uint8_t> packed;
};

Outcome run(PackContext& context, const std::vector<std::vector<std::uint8_t>>& data) {
  Outcome r;
  Result<std::vector<std::uint8_t>> result = compress_streams(context, spans_of(data));
  if (result) {
    r.packed = std::move(result).value();
  } else {
    r.error = result.error().code;
    r.message = result.error().message;
  }
  return r;
}

// A cancel from the hook at the first, a middle and the next-to-last value:
// on one thread no value follows it; on more threads the values seen are
// the uncancelled run's, in its order. A cancel at 1000 comes too late.
TEST(Cancel, FromTheProgressHook) {
  const auto data = cancel_input();
  for (const bool dense : {false, true}) {
    SCOPED_TRACE(dense ? "dense" : "default");
    Canceller whole;
    PackContext plain;
    plain.options.dense = dense;
    plain.options.progress = record_and_cancel;
    plain.options.progress_user = &whole;
    const Outcome expected = run(plain, data);
    ASSERT_EQ(expected.error, NO_FAILURE);
    const std::size_t n = whole.values.size();
    ASSERT_GT(n, 20u);

    for (const int threads : {1, 2, 8}) {
      for (const std::size_t at : {std::size_t{0}, n / 3, n / 2, n - 2, n - 1}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, cancelled at value " << at);
        Canceller c;
        c.cancel_at = at;
        PackContext context;
        context.options.threads = threads;
        context.options.dense = dense;
        context.options.progress = record_and_cancel;
        context.options.progress_user = &c;
        context.options.cancel = &c.flag;
        const Outcome cancelled = run(context, data);
        if (at == n - 1) {
          EXPECT_EQ(cancelled.error, NO_FAILURE);
          EXPECT_EQ(cancelled.packed, expected.packed);
          continue;
        }
        EXPECT_EQ(cancelled.error, PACK_CANCELLED);
        EXPECT_EQ(cancelled.message, "Packing cancelled");
        EXPECT_TRUE(cancelled.packed.empty());
        if (threads == 1) {
          EXPECT_EQ(c.values.size(), at + 1);
        }
        ASSERT_LE(c.values.size(), n - 1);
        EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), whole.values.begin()));

        // The flag cleared, the same context packs as before.
        c.flag.store(false);
        c.cancel_at = SIZE_MAX;
        c.values.clear();
        const Outcome again = run(context, data);
        EXPECT_EQ(again.error, NO_FAILURE);
        EXPECT_EQ(again.packed, expected.packed);
        EXPECT_EQ(c.values, whole.values);
      }
    }
  }
}

// A cancel from another thread. The hook waits at its first value until
// the other thread has set the flag, so the cancel surely comes mid-run.
TEST(Cancel, FromAnotherThread) {
  const auto data = cancel_input();
  for (const bool dense : {false, true}) {
    for (const int threads : {1, 4}) {
      struct Shared {
        std::atomic<bool> flag{false};
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool set = false;
      } shared;
      PackContext context;
      context.options.threads = threads;
      context.options.dense = dense;
      context.options.cancel = &shared.flag;
      context.options.progress_user = &shared;
      context.options.progress = [](std::int32_t, void* user) {
        auto* s = static_cast<Shared*>(user);
        std::unique_lock lock(s->mutex);
        if (s->started) return;
        s->started = true;
        s->changed.notify_all();
        s->changed.wait(lock, [s] { return s->set; });
      };
      std::thread other([&shared] {
        std::unique_lock lock(shared.mutex);
        shared.changed.wait(lock, [&shared] { return shared.started; });
        shared.flag.store(true);
        shared.set = true;
        shared.changed.notify_all();
      });
      const Outcome cancelled = run(context, data);
      other.join();
      EXPECT_EQ(cancelled.error, PACK_CANCELLED) << dense << " " << threads;
    }
  }
}

// The search looks at the flag with each progress step and stops there,
// the cells behind it untouched.
TEST(Cancel, SearchStopsAtTheStepItSeesTheFlag) {
  std::mt19937 rng(5);
  const std::vector<std::uint8_t> data = generate(Shape::Text, 2000, rng);
  struct Stop {
    std::atomic<bool> flag{false};
    std::size_t at;
  };
  for (const std::size_t at : {std::size_t{0}, std::size_t{3 * PROGRESS_STEP}}) {
    Stop stop{{false}, at};
    ParseCell marker{};
    marker.byte = 0xA5;  // not a byte of the text
    std::vector<ParseCell> cells(data.size() + 1, marker);
    SearchChains chains;
    const SearchProgress progress{
        [](void* context, std::size_t position) {
          auto* s = static_cast<Stop*>(context);
          if (position == s->at) s->flag.store(true);
        },
        &stop, &stop.flag};
    EXPECT_FALSE(search_stream(data, cells, chains, progress));
    for (std::size_t p = 0; p < data.size(); ++p) {
      ASSERT_EQ(cells[p].byte == 0xA5, p > at) << "position " << p;
    }
  }
  std::vector<ParseCell> cells(data.size() + 1);
  SearchChains chains;
  std::atomic<bool> never{false};
  EXPECT_TRUE(search_stream(data, cells, chains, SearchProgress{nullptr, nullptr, &never}));
}

}  // namespace
}  // namespace prgpack::engine::testing
