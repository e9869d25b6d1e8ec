// The dense packing measured against the default encoder: for every program
// file of a directory alone and for all of them together, the packed stream's
// bytes of both, the saving, and the time of each.
//
//   prgpack_bench_dense [--runs N] DIR
//
// Times are medians of N runs (default 15), the two encoders interleaved run
// by run, in this process. The dense time covers the search and the dense
// search (what the denser mode adds to the default encoder's run, if the
// search is not shared). Every dense result is written with the plain writer
// of the tests, decoded and compared, and its size checked against E(W).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dense_support.h"
#include "engine/dense.h"
#include "engine/engine.h"
#include "inputs.h"

namespace fs = std::filesystem;
using prgpack::bench::Bytes;
using namespace prgpack::engine;

namespace {

struct Row {
  std::string name;
  std::vector<Bytes> data;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Measured {
  std::int64_t input = 0;
  std::int64_t default_size = 0;
  std::int64_t dense_size = 0;
  double default_ms = 0;
  double dense_ms = 0;
  int longest_code = 0;
  int present = 0;
  bool ok = true;
};

Measured measure(const Row& row, int runs) {
  Measured m;
  const std::vector<std::span<const std::uint8_t>> streams(row.data.begin(), row.data.end());
  for (const Bytes& d : row.data) m.input += static_cast<std::int64_t>(d.size());
  std::vector<double> default_times;
  std::vector<double> dense_times;
  dense::DenseResult result;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> packed;
    m.default_size = compress_streams(streams, packed);
    default_times.push_back(ms_since(start));

    start = std::chrono::steady_clock::now();
    const std::vector<std::vector<ParseCell>> cells = testing::searched_streams(streams);
    result = dense::dense_pack(cells);
    dense_times.push_back(ms_since(start));
  }
  m.default_ms = median(default_times);
  m.dense_ms = median(dense_times);
  m.dense_size = result.size;

  const std::vector<std::uint8_t> written = testing::write_with_weights(result.weights, streams, result.token_lists);
  if (static_cast<std::int64_t>(written.size()) != result.size || !testing::decodes_to(written, streams)) {
    std::fprintf(stderr, "%s: the dense packed stream is not what E(W) says or does not decode\n", row.name.c_str());
    m.ok = false;
  }
  dense::Depths depths;
  dense::code_depths(result.weights, depths);
  for (int s = 0; s < NUM_SYMBOLS; ++s) {
    if (result.weights[s] != 0) {
      ++m.present;
      m.longest_code = std::max(m.longest_code, depths[s]);
    }
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      dir = argv[i];
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: prgpack_bench_dense [--runs N] DIR\n");
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".92p") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "prgpack_bench_dense: no .92p file in %s\n", dir.c_str());
    return 1;
  }
  std::vector<Row> rows;
  Row all{"all together", {}};
  for (const fs::path& path : files) {
    Bytes file;
    if (!prgpack::bench::read_file(path.string(), file)) {
      std::fprintf(stderr, "prgpack_bench_dense: cannot read %s\n", path.c_str());
      return 1;
    }
    rows.push_back(Row{path.stem().string(), {prgpack::bench::variable_data(file)}});
    all.data.push_back(rows.back().data.front());
  }
  rows.push_back(all);

  std::printf("| input | bytes | default | dense | saved | default ms | dense ms | ratio | symbols | longest code |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  bool ok = true;
  for (const Row& row : rows) {
    const Measured m = measure(row, runs);
    ok = ok && m.ok;
    const double saved = 100.0 * static_cast<double>(m.default_size - m.dense_size) / static_cast<double>(m.default_size);
    std::printf("| %s | %lld | %lld | %lld | %.1f %% | %.2f | %.2f | %.1f | %d | %d |\n", row.name.c_str(),
                static_cast<long long>(m.input), static_cast<long long>(m.default_size),
                static_cast<long long>(m.dense_size), saved, m.default_ms, m.dense_ms, m.dense_ms / m.default_ms,
                m.present, m.longest_code);
    std::fflush(stdout);
  }
  return ok ? 0 : 1;
}
