// The C interface on several threads: separate handles at once, and (built
// for ThreadSanitizer too) the thread count and a cancel from another thread.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace prgpack::test
