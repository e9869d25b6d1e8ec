// What the progress callback may do with its own packer: read it, cancel the
// pack; every call that would change it is refused (PRGPACK_BUSY) or
// ignored, and changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "c_api_support.h"

namespace prgpack::test {
namespace {

// One call from the callback, and what it gives there as text.
struct Reentry {
  const char* name;
  std::function<std::string(prgpack_packer*)> call;
  enum Kind { reads, refused, ignored, cancels } kind;
};

std::string number(std::size_t value) { return std::to_string(value); }
std::string text(const char* value) { return value == nullptr ? "(null)" : std::string("`") + value + "'"; }
std::string status(int value) { return "status " + std::to_string(value); }

void ignore_progress(int, void*) {}

// Every packer function of prgpack.h.
std::vector<Reentry> every_packer_call() {
  static const Bytes file = program_file("added", Fargo::v1, "from the callback");
  static const Bytes data = fargo_data(Fargo::v2, "data");
  return {
      {"count", [](prgpack_packer* p) { return number(prgpack_packer_count(p)); }, Reentry::reads},
      {"name", [](prgpack_packer* p) { return text(prgpack_packer_name(p, 1)); }, Reentry::reads},
      {"comment", [](prgpack_packer* p) { return text(prgpack_packer_comment(p, 1)); }, Reentry::reads},
      {"size", [](prgpack_packer* p) { return number(prgpack_packer_size(p, 1)); }, Reentry::reads},
      {"position", [](prgpack_packer* p) { return number(prgpack_packer_position(p, 1)); }, Reentry::reads},
      {"packed_size", [](prgpack_packer* p) { return number(prgpack_packer_packed_size(p, 1)); }, Reentry::reads},
      {"statistics", [](prgpack_packer* p) { return text(prgpack_packer_statistics(p)); }, Reentry::reads},
      {"message", [](prgpack_packer* p) { return text(prgpack_packer_message(p)); }, Reentry::reads},
      {"failed_index", [](prgpack_packer* p) { return number(prgpack_packer_failed_index(p)); }, Reentry::reads},
      {"add_file",
       [](prgpack_packer* p) { return status(prgpack_packer_add_file(p, file.data(), file.size())); },
       Reentry::refused},
      {"add_program",
       [](prgpack_packer* p) { return status(prgpack_packer_add_program(p, "data", data.data(), data.size())); },
       Reentry::refused},
      {"remove", [](prgpack_packer* p) { return status(prgpack_packer_remove(p, 0)); }, Reentry::refused},
      {"set_threads", [](prgpack_packer* p) { return status(prgpack_packer_set_threads(p, 3)); }, Reentry::refused},
      {"pack",
       [](prgpack_packer* p) {
         uint8_t* out = reinterpret_cast<uint8_t*>(1);
         size_t size = 1;
         const int s = prgpack_packer_pack(p, "inner.92s", &out, &size);
         return status(s) + (out == nullptr && size == 0 ? "" : " with an archive");
       },
       Reentry::refused},
      {"set_comments", [](prgpack_packer* p) { prgpack_packer_set_comments(p, 0); return std::string(); },
       Reentry::ignored},
      {"set_dense", [](prgpack_packer* p) { prgpack_packer_set_dense(p, 1); return std::string(); },
       Reentry::ignored},
      {"set_time", [](prgpack_packer* p) { prgpack_packer_set_time(p, 0); return std::string(); },
       Reentry::ignored},
      {"set_progress", [](prgpack_packer* p) { prgpack_packer_set_progress(p, ignore_progress, nullptr); return std::string(); },
       Reentry::ignored},
      {"free", [](prgpack_packer* p) { prgpack_packer_free(p); return std::string(); }, Reentry::ignored},
      {"cancel", [](prgpack_packer* p) { return status(prgpack_packer_cancel(p)); }, Reentry::cancels},
  };
}

struct Inside {
  prgpack_packer* packer = nullptr;
  const Reentry* entry = nullptr;
  std::vector<std::string> results;  // one per callback call
};

void call_from_callback(int, void* user) {
  auto* inside = static_cast<Inside*>(user);
  inside->results.push_back(inside->entry->call(inside->packer));
}

// The packer as the outside sees it.
struct View {
  std::vector<std::string> programs;
  std::string statistics;
  std::vector<std::size_t> packed_sizes;
};
View view_of(prgpack_packer* p) {
  View v;
  for (std::size_t i = 0; i < prgpack_packer_count(p); ++i) {
    v.programs.push_back(text(prgpack_packer_name(p, i)) + text(prgpack_packer_comment(p, i)) +
                         number(prgpack_packer_size(p, i)) + "@" + number(prgpack_packer_position(p, i)));
    v.packed_sizes.push_back(prgpack_packer_packed_size(p, i));
  }
  v.statistics = prgpack_packer_statistics(p);
  return v;
}

// The table, each call made at every progress value of a pack: reads give
// what they give outside (the last pack's figures included), refusals are
// PRGPACK_BUSY, and afterwards the packer is as before: the same programs,
// and a pack gives the same archive and calls the same callback. A cancel
// returns PRGPACK_OK and ends the pack with PRGPACK_CANCELLED.
TEST(Callback, EveryPackerCallFromTheProgressCallback) {
  const std::vector<Reentry> calls = every_packer_call();
  const Reentry& count = calls[0];
  for (const bool dense : {false, true}) {
    SCOPED_TRACE(dense ? "dense" : "default");
    // Dense packing of one small program keeps the table quick.
    const std::vector<Bytes> files = dense ? std::vector<Bytes>{read_file(example_paths()[1])} : read_all(example_paths());
    const Bytes second = fargo_data(Fargo::v1, "c");
    const auto make_packer = [&] {
      Packer p = packer_of(files, true, dense);
      EXPECT_EQ(prgpack_packer_add_program(p.get(), "second", second.data(), second.size()), PRGPACK_OK);
      EXPECT_EQ(prgpack_packer_set_threads(p.get(), 1), PRGPACK_OK);  // a cancel is then followed by no value
      return p;
    };
    const Packer reference = make_packer();
    const Packed expected_file = pack(reference.get());
    ASSERT_EQ(expected_file.status, PRGPACK_OK);
    const View expected = view_of(reference.get());

    for (const Reentry& entry : calls) {
      // The reads take the same way in both modes.
      if (dense && entry.kind == Reentry::reads) continue;
      SCOPED_TRACE(entry.name);
      const Packer p = make_packer();
      // A read needs a pack before, whose figures it must see.
      if (entry.kind == Reentry::reads) {
        ASSERT_EQ(pack(p.get()).file, expected_file.file);
      }
      const std::string outside = entry.kind == Reentry::reads ? entry.call(p.get()) : std::string();

      Inside inside{p.get(), &entry, {}};
      prgpack_packer_set_progress(p.get(), call_from_callback, &inside);
      const Packed during = pack(p.get());
      ASSERT_FALSE(inside.results.empty());
      const std::string wanted = entry.kind == Reentry::reads     ? outside
                                 : entry.kind == Reentry::refused ? status(PRGPACK_BUSY)
                                 : entry.kind == Reentry::cancels ? status(PRGPACK_OK)
                                                                  : std::string();
      for (const std::string& result : inside.results) ASSERT_EQ(result, wanted);
      if (entry.kind == Reentry::cancels) {
        EXPECT_EQ(during.status, PRGPACK_CANCELLED);
        EXPECT_EQ(during.message, "Packing cancelled");
        EXPECT_EQ(inside.results.size(), 1u);  // one thread: not a value after it
      } else {
        EXPECT_EQ(during.status, PRGPACK_OK) << during.message;
        EXPECT_EQ(during.file, expected_file.file);
        EXPECT_EQ(view_of(p.get()).statistics, expected.statistics);
        EXPECT_EQ(view_of(p.get()).packed_sizes, expected.packed_sizes);
      }
      EXPECT_EQ(view_of(p.get()).programs, expected.programs);

      // Nothing was changed: the next pack is the reference's again, and
      // reports to the same callback as often.
      Inside counting{p.get(), &count, {}};
      prgpack_packer_set_progress(p.get(), call_from_callback, &counting);
      EXPECT_EQ(pack(p.get()).file, expected_file.file);
      EXPECT_EQ(view_of(p.get()).statistics, expected.statistics);
      if (entry.kind != Reentry::cancels) {
        EXPECT_EQ(counting.results.size(), inside.results.size());
      }
    }
  }
}

// Cancels from the callback at the first, a middle and the last value but
// one; a cancel without a pack changes nothing, and never reaches a later pack.
TEST(Callback, CancelEndsThePackAndTheNextIsAsIfNoneHadBeenCancelled) {
  for (const bool dense : {false, true}) {
    SCOPED_TRACE(dense ? "dense" : "default");
    const std::vector<Bytes> files = read_all(example_paths());
    const Packer reference = packer_of(files, true, dense);
    const Packed expected = pack(reference.get());
    ASSERT_EQ(expected.status, PRGPACK_OK);

    struct Counting {
      prgpack_packer* packer = nullptr;
      std::size_t cancel_at = SIZE_MAX;
      std::vector<int> values;
    };
    Counting whole;
    const Packer p = packer_of(files, true, dense);
    prgpack_packer_set_threads(p.get(), 1);
    const auto record = [](int per_mille, void* user) {
      auto* c = static_cast<Counting*>(user);
      if (c->values.size() == c->cancel_at) {
        EXPECT_EQ(prgpack_packer_cancel(c->packer), PRGPACK_OK);
      }
      c->values.push_back(per_mille);
    };
    prgpack_packer_set_progress(p.get(), record, &whole);
    ASSERT_EQ(pack(p.get()).file, expected.file);
    const std::size_t n = whole.values.size();
    ASSERT_GT(n, 3u);

    for (const std::size_t at : {std::size_t{0}, n / 2, n - 2}) {
      Counting c{p.get(), at, {}};
      prgpack_packer_set_progress(p.get(), record, &c);
      const Packed cancelled = pack(p.get());
      EXPECT_EQ(cancelled.status, PRGPACK_CANCELLED) << at;
      EXPECT_EQ(cancelled.message, "Packing cancelled");
      EXPECT_EQ(c.values.size(), at + 1);
      EXPECT_STREQ(prgpack_packer_statistics(p.get()), "");
      EXPECT_EQ(prgpack_packer_packed_size(p.get(), 0), 0u);
      EXPECT_EQ(prgpack_packer_failed_index(p.get()), static_cast<size_t>(-1));

      EXPECT_EQ(prgpack_packer_cancel(p.get()), PRGPACK_OK);  // no pack runs: nothing happens
      Counting next;
      prgpack_packer_set_progress(p.get(), record, &next);
      const Packed again = pack(p.get());
      EXPECT_EQ(again.status, PRGPACK_OK);
      EXPECT_EQ(again.file, expected.file);
      EXPECT_EQ(next.values, whole.values);
      EXPECT_STREQ(prgpack_packer_statistics(p.get()), prgpack_packer_statistics(reference.get()));
    }
    // At 1000 the pack is over: a cancel comes too late and does nothing.
    Counting late{p.get(), n - 1, {}};
    prgpack_packer_set_progress(p.get(), record, &late);
    EXPECT_EQ(pack(p.get()).file, expected.file);
  }
  EXPECT_EQ(prgpack_packer_cancel(nullptr), PRGPACK_BAD_ARGUMENT);
}

// The values through the library are the engine's; with -x they rise
// through the whole extra search, each once, to 1000, and stay far below it
// for most of the calls (the search alone ends near 1 % of them).
TEST(Callback, DenseProgressRisesThroughTheWholeSearch) {
  std::vector<int> values;
  const Packer p = packer_of(read_all(sample_paths()), true, true);
  prgpack_packer_set_progress(p.get(), [](int v, void* user) { static_cast<std::vector<int>*>(user)->push_back(v); },
                              &values);
  ASSERT_EQ(pack(p.get()).status, PRGPACK_OK);
  ASSERT_GT(values.size(), 200u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 1000);
  for (std::size_t i = 1; i < values.size(); ++i) ASSERT_GT(values[i], values[i - 1]) << i;
  // The middle call shows about half the work.
  EXPECT_GT(values[values.size() / 2], 300);
  EXPECT_LT(values[values.size() / 2], 700);
}

}  // namespace
}  // namespace prgpack::test
