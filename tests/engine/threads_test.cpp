#include <gtest/gtest.h>

#include <thread>

#include "support.h"

namespace prgpack::engine::testing {
namespace {

// What one compression gives: the packed bytes (or the error) and every
// progress value, each with the thread it was reported on.
struct Outcome {
  std::int32_t size = 0;
  ErrorCode error = NO_FAILURE;
  std::vector<std::uint8_t> packed;
  std::vector<std::int32_t> progress;
  bool progress_on_caller = true;
};

struct Recorder {
  Outcome* outcome;
  std::thread::id caller;
};

void record(std::int32_t per_mille, void* user) {
  auto* recorder = static_cast<Recorder*>(user);
  recorder->outcome->progress.push_back(per_mille);
  recorder->outcome->progress_on_caller =
      recorder->outcome->progress_on_caller && std::this_thread::get_id() == recorder->caller;
}

Outcome pack_with(int threads, const std::vector<std::vector<std::uint8_t>>& data, bool dense = false,
                  bool check = false) {
  Outcome outcome;
  Recorder recorder{&outcome, std::this_thread::get_id()};
  PackContext context;
  context.options.threads = threads;
  context.options.dense = dense;
  context.options.check = check;
  context.options.progress = record;
  context.options.progress_user = &recorder;
  outcome.size = compress(context, spans_of(data), outcome.packed, &outcome.error);
  return outcome;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
  ASSERT_EQ(a.size, b.size) << what;
  ASSERT_EQ(a.error, b.error) << what;
  ASSERT_EQ(a.packed, b.packed) << what;
  ASSERT_EQ(a.progress, b.progress) << what;
  ASSERT_TRUE(b.progress_on_caller) << what;
}

// Multi-stream inputs of the shapes the pipeline test uses, sometimes with
// empty streams and sometimes many small ones.
std::vector<std::vector<std::uint8_t>> generated_input(std::mt19937& rng, int round, std::string& what) {
  const std::size_t count = round % 10 == 0 ? 1 + rng() % 40 : 1 + rng() % 9;
  std::vector<std::vector<std::uint8_t>> data;
  what = "round " + std::to_string(round) + ":";
  for (std::size_t k = 0; k < count; ++k) {
    const Shape shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
    const std::size_t size = rng() % 7 == 0 ? 0 : round % 25 == 0 ? rng() % 9000 : rng() % 900;
    data.push_back(generate(shape, size, rng));
    what += " shape " + std::to_string(static_cast<int>(shape)) + " size " + std::to_string(size);
  }
  data[0].push_back(static_cast<std::uint8_t>(rng()));  // never all empty
  return data;
}

// The packed bytes and the progress calls do not depend on the thread count.
TEST(Threads, EveryThreadCountGivesTheSequentialResult) {
  std::mt19937 rng(1312);
  for (int round = 0; round < 300; ++round) {
    std::string what;
    const auto data = generated_input(rng, round, what);
    const Outcome sequential = pack_with(1, data);
    ASSERT_GT(sequential.size, 0) << what << ": error " << static_cast<int>(sequential.error);
    for (const int threads : {2, 8}) {
      expect_same(sequential, pack_with(threads, data), what + " on " + std::to_string(threads) + " threads");
    }
  }
}

// Inputs large enough for several threads (the engine starts no more than
// the streams' bytes over the longest stream's, or over 16 KB, allow): 6 to
// 12 streams of 6 to 18 KB, of the shapes that compress (the packed stream
// must stay below 64 KB). The packed bytes and the progress values are those of one thread
// on every count, with and without the check before returning, which
// changes neither.
TEST(Threads, LargeInputsGiveTheSequentialResultOnEveryThreadCount) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::vector<std::uint8_t>> data;
    const std::size_t count = 6 + rng() % 7;
    std::string what = "round " + std::to_string(round) + ":";
    for (std::size_t k = 0; k < count; ++k) {
      const Shape shape = ALL_SHAPES[1 + rng() % (std::size(ALL_SHAPES) - 1)];  // not Random
      const std::size_t size = 6000 + rng() % 12000;
      data.push_back(generate(shape, size, rng));
      what += " shape " + std::to_string(static_cast<int>(shape)) + " size " + std::to_string(size);
    }
    const Outcome sequential = pack_with(1, data);
    ASSERT_GT(sequential.size, 0) << what << ": error " << static_cast<int>(sequential.error);
    for (const int threads : {0, 2, 3, 8}) {
      for (const bool check : {false, true}) {
        expect_same(sequential, pack_with(threads, data, false, check),
                    what + " on " + std::to_string(threads) + " threads" + (check ? ", checked" : ""));
      }
    }
  }
}

// Dense progress: every value below 1000 rises on the one before, and 1000
// comes once, last.
void expect_rising_to_done(const std::vector<std::int32_t>& progress, const std::string& what) {
  ASSERT_FALSE(progress.empty()) << what;
  EXPECT_EQ(progress.back(), PROGRESS_DONE) << what;
  for (std::size_t i = 1; i < progress.size(); ++i) {
    ASSERT_GT(progress[i], progress[i - 1]) << what << ", value " << i;
  }
}

// The denser mode too, whose search runs for a fixed number of steps and
// parses the streams on the workers: the same bytes and progress values on
// every thread count, the values rising through all of it.
TEST(Threads, DenseGivesTheSequentialResultAndRisingProgress) {
  std::mt19937 rng(2613);
  for (int round = 0; round < 10; ++round) {
    std::string what;
    const auto data = generated_input(rng, round, what);
    const Outcome sequential = pack_with(1, data, true);
    ASSERT_GT(sequential.size, 0) << what << ": error " << static_cast<int>(sequential.error);
    expect_rising_to_done(sequential.progress, what);
    for (const int threads : {2, 8}) {
      expect_same(sequential, pack_with(threads, data, true), what + " on " + std::to_string(threads) + " threads");
    }
  }
}

// Failures too: the same code and the same progress calls before it, with
// and without the denser mode (whose values are its own).
TEST(Threads, RefusalsAreTheSameOnEveryThreadCount) {
  std::mt19937 rng(8);
  const std::vector<std::vector<std::uint8_t>> cases[] = {
      // A stream too long for the format: searched, then refused by the first pass.
      {generate(Shape::Text, 3000, rng), std::vector<std::uint8_t>(70000, 7), generate(Shape::Runs, 500, rng)},
      // The third stream would begin too far behind the directory.
      {generate(Shape::Random, 60000, rng), generate(Shape::Random, 60000, rng), generate(Shape::Random, 10, rng)},
      // Nothing to code.
      {{}, {}},
  };
  for (const auto& data : cases) {
    const Outcome sequential = pack_with(1, data);
    EXPECT_EQ(sequential.size, -1);
    EXPECT_NE(sequential.error, NO_FAILURE);
    for (const int threads : {0, 2, 8}) expect_same(sequential, pack_with(threads, data), "refusal");
    const Outcome dense = pack_with(1, data, true);
    EXPECT_EQ(dense.error, sequential.error);
    for (const int threads : {0, 8}) expect_same(dense, pack_with(threads, data, true), "dense refusal");
  }
}

// Separate contexts on separate threads: eight compressions and their
// decodings at once, each on its own input, each compared with what one
// thread alone makes of it.
TEST(Threads, SeparateContextsOnEightThreadsAtOnce) {
  constexpr int CALLERS = 8;
  std::mt19937 rng(77);
  std::vector<std::vector<std::vector<std::uint8_t>>> inputs;
  std::vector<Outcome> expected;
  for (int i = 0; i < CALLERS; ++i) {
    std::string what;
    inputs.push_back(generated_input(rng, i * 5, what));
    expected.push_back(pack_with(1, inputs.back()));
    ASSERT_GT(expected.back().size, 0);
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<Outcome> packed(CALLERS);
    std::vector<std::vector<std::vector<std::uint8_t>>> unpacked(CALLERS);
    std::vector<std::thread> callers;
    for (int i = 0; i < CALLERS; ++i) {
      callers.emplace_back([&, i] {
        // Half of the callers run pools of their own inside.
        packed[i] = pack_with(i % 2 == 0 ? 1 : 3, inputs[i]);
        DecodeContext decoder;
        for (std::size_t k = 0; k < inputs[i].size(); ++k) {
          std::vector<std::uint8_t> out;
          decompress(decoder, packed[i].packed, static_cast<std::int32_t>(k), out);
          unpacked[i].push_back(std::move(out));
        }
      });
    }
    for (std::thread& caller : callers) caller.join();
    for (int i = 0; i < CALLERS; ++i) {
      expect_same(expected[i], packed[i], "caller " + std::to_string(i));
      EXPECT_EQ(unpacked[i], inputs[i]) << "caller " << i;
    }
  }
}

}  // namespace
}  // namespace prgpack::engine::testing
