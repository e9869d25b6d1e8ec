// The denser packing (prgpack -x) against the default one: for every program
// file of a directory alone and for all of them together, the packed
// stream's bytes of both and of -x with its adjusted table alone (what -x
// packed before it also designed the table whole), the saving, the space
// word (the memory a loader may reserve for its code tree), and the time of
// each, then the targets.
//
//   prgpack_bench_dense [--runs N] [--threads N] [--prgpack PATH] [DIR]
//
// Times are the median of N runs (default 15) of each, all of them run in
// turn, one run of each after the other, so that a change of the machine's
// load falls on all alike: the engine alone (compress_streams, in this
// process; --threads is its thread count, 0, the default, for one per core
// as prgpack runs) and, with --prgpack, the whole tool (a child process of
// prgpack on the program files, from its start to its exit, with and without
// -x). DIR defaults to tests/data/programs. Every packed stream of -x is
// taken apart with the decoder's tree and checked against every rule of the
// format, and every stream is decoded and compared.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "dense_support.h"
#include "engine/engine.h"
#include "inputs.h"

namespace fs = std::filesystem;
using prgpack::bench::Bytes;
using namespace prgpack::engine;

namespace {

// The targets.
constexpr std::size_t SMALL_PROGRAM = 4096;  // "under 4 KB": 21_memview, of exactly 4096 bytes, counts
constexpr double SMALL_SAVING = 6.0;         // per cent, at least
constexpr double WHOLE_MS = 600;             // -x on all programs together, at most (prgpack, else the engine)
// The packed bytes of -x for these programs alone, at most.
constexpr struct {
  const char* name;
  std::size_t bytes;
} PROGRAM_TARGETS[] = {{"17_breakout", 4766}, {"19_plotter", 7756}, {"20_hexedit", 5050}, {"21_memview", 2586},
                       {"24_invaders", 6797}, {"25_graphlib", 4148}, {"26_util", 3784}};

struct Row {
  std::string name;
  std::vector<Bytes> data;
  std::vector<std::string> files;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Measured {
  std::size_t input = 0;
  std::size_t plain_size = 0;
  std::size_t adjusted_size = 0;  // -x with the adjusted table alone, as -x packed before the designed one
  std::size_t dense_size = 0;
  std::size_t plain_space = 0;
  std::size_t dense_space = 0;
  double plain_ms = 0;
  double dense_ms = 0;
  double plain_tool_ms = 0;  // 0: not measured
  double dense_tool_ms = 0;
  bool ok = true;
};

double saving(const Measured& m) {
  return 100.0 * static_cast<double>(m.plain_size - m.dense_size) / static_cast<double>(m.plain_size);
}

// The space word of a packed stream: behind the code table, at an even offset.
std::size_t space_word_of(const std::vector<std::uint8_t>& packed) {
  std::size_t at = 0;
  for (int i = 0; i < NUM_SYMBOLS;) {
    const int b = packed[at++];
    if (b >= 0xE0) {
      i += b - 0xE0 + 1;
      ++at;
    } else {
      ++i;
    }
  }
  at += at & 1;
  return static_cast<std::size_t>(packed[at]) << 8 | packed[at + 1];
}

double pack_ms(std::span<const std::span<const std::uint8_t>> streams, int threads, bool dense,
               std::vector<std::uint8_t>& packed) {
  PackContext context;
  context.options.threads = threads;
  context.options.dense = dense;
  const auto start = std::chrono::steady_clock::now();
  prgpack::Result<std::vector<std::uint8_t>> result = compress_streams(context, streams);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!result) {
    std::fprintf(stderr, "prgpack_bench_dense: %s\n", result.error().message.c_str());
    std::exit(1);
  }
  packed = std::move(result).value();
  return ms;
}

// One run of prgpack on the row's files (with -x when `dense`), its output
// in `scratch`; the wall time from fork to exit.
double tool_ms(const std::string& prgpack, const Row& row, bool dense, const std::string& scratch) {
  std::vector<std::string> args = {prgpack};
  args.insert(args.end(), row.files.begin(), row.files.end());
  args.push_back("-o" + scratch + "/bench.92s");
  if (dense) args.push_back("-x");
  double ms = 0;
  long peak_kb = 0;
  if (!prgpack::bench::run_once(args, "/dev/null", 0, ms, peak_kb)) {
    std::fprintf(stderr, "prgpack_bench_dense: %s failed on %s\n", prgpack.c_str(), row.name.c_str());
    std::exit(1);
  }
  return ms;
}

Measured measure(const Row& row, int runs, int threads, const std::string& prgpack, const std::string& scratch) {
  Measured m;
  const std::vector<std::span<const std::uint8_t>> streams(row.data.begin(), row.data.end());
  for (const Bytes& d : row.data) m.input += d.size();
  std::vector<double> plain_times;
  std::vector<double> dense_times;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> dense;
  std::vector<double> plain_tool_times;
  std::vector<double> dense_tool_times;
  for (int r = 0; r < runs; ++r) {
    plain_times.push_back(pack_ms(streams, threads, false, plain));
    dense_times.push_back(pack_ms(streams, threads, true, dense));
    if (!prgpack.empty()) {
      plain_tool_times.push_back(tool_ms(prgpack, row, false, scratch));
      dense_tool_times.push_back(tool_ms(prgpack, row, true, scratch));
    }
  }
  m.plain_ms = median(plain_times);
  m.dense_ms = median(dense_times);
  if (!prgpack.empty()) {
    m.plain_tool_ms = median(plain_tool_times);
    m.dense_tool_ms = median(dense_tool_times);
  }
  m.plain_size = plain.size();
  m.dense_size = dense.size();
  // Written only when smaller than the default, as -x does.
  const std::int64_t adjusted = testing::dense_result(streams, dense::DenseTables::adjusted).size;
  m.adjusted_size = std::min(m.plain_size, static_cast<std::size_t>(adjusted));
  m.plain_space = space_word_of(plain);
  m.dense_space = space_word_of(dense);
  const testing::ReadBack back = testing::read_back(dense, streams);
  if (!back.fault.empty() || !testing::decodes_to(dense, streams) || !testing::decodes_to(plain, streams)) {
    std::fprintf(stderr, "%s: %s\n", row.name.c_str(), back.fault.empty() ? "does not decode" : back.fault.c_str());
    m.ok = false;
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  int threads = 0;
  std::string prgpack;
  std::string dir = "tests/data/programs";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::max(0, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--prgpack") == 0 && i + 1 < argc) {
      prgpack = fs::absolute(argv[++i]).string();
    } else if (argv[i][0] != '-') {
      dir = argv[i];
    } else {
      std::fprintf(stderr, "usage: prgpack_bench_dense [--runs N] [--threads N] [--prgpack PATH] [DIR]\n");
      return 1;
    }
  }
  char scratch_template[] = "/tmp/prgpack-bench-dense-XXXXXX";
  const char* scratch = mkdtemp(scratch_template);
  if (scratch == nullptr) {
    std::fprintf(stderr, "prgpack_bench_dense: no scratch directory\n");
    return 1;
  }
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".92p") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "prgpack_bench_dense: no .92p file in %s\n", dir.c_str());
    return 1;
  }
  std::vector<Row> rows;
  Row all{"all together", {}, {}};
  for (const fs::path& path : files) {
    Bytes file;
    if (!prgpack::bench::read_file(path.string(), file)) {
      std::fprintf(stderr, "prgpack_bench_dense: cannot read %s\n", path.c_str());
      return 1;
    }
    const std::string absolute = fs::absolute(path).string();
    rows.push_back(Row{path.stem().string(), {prgpack::bench::variable_data(file)}, {absolute}});
    all.data.push_back(rows.back().data.front());
    all.files.push_back(absolute);
  }
  rows.push_back(all);

  const bool tool = !prgpack.empty();
  std::printf("| input | bytes | packed | -x adjusted | packed -x | saved | space word | space word -x | engine ms | -x "
              "| × |%s\n",
              tool ? " prgpack ms | -x | × |" : "");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s\n", tool ? "---:|---:|---:|" : "");
  bool ok = true;
  bool small_met = true;
  double least_small = 100;
  std::size_t most_space = 0;
  bool programs_met = true;
  std::string missed;
  bool adjusted_met = true;
  Measured whole;
  for (const Row& row : rows) {
    const Measured m = measure(row, runs, threads, prgpack, scratch);
    ok = ok && m.ok;
    const bool is_whole = &row == &rows.back();
    if (is_whole) {
      whole = m;
    } else if (m.input <= SMALL_PROGRAM) {
      least_small = std::min(least_small, saving(m));
      small_met = small_met && saving(m) >= SMALL_SAVING;
    }
    for (const auto& target : PROGRAM_TARGETS) {
      if (row.name != target.name || m.dense_size <= target.bytes) continue;
      programs_met = false;
      missed += " " + row.name;
    }
    adjusted_met = adjusted_met && m.dense_size <= m.adjusted_size;
    most_space = std::max(most_space, m.dense_space - std::min(m.dense_space, m.plain_space));
    std::printf("| %s%s%s | %zu | %zu | %zu | %zu | %.1f %% | %zu | %zu | %.2f | %.1f | %.1f |", is_whole ? "**" : "",
                row.name.c_str(), is_whole ? "**" : "", m.input, m.plain_size, m.adjusted_size, m.dense_size,
                saving(m), m.plain_space, m.dense_space, m.plain_ms, m.dense_ms, m.dense_ms / m.plain_ms);
    if (tool) std::printf(" %.1f | %.1f | %.1f |", m.plain_tool_ms, m.dense_tool_ms, m.dense_tool_ms / m.plain_tool_ms);
    std::printf("\n");
    std::fflush(stdout);
  }
  // The whole tool's time when it was run (what a user waits for), else the engine's.
  const double whole_ms = tool ? whole.dense_tool_ms : whole.dense_ms;
  std::printf("\nTargets: every program of at most %zu bytes alone at least %.0f %% smaller with -x (least %.1f %%): %s; "
              "all together no larger with -x (%zu against %zu bytes): %s; ",
              SMALL_PROGRAM, SMALL_SAVING, least_small, small_met ? "met" : "NOT MET", whole.dense_size,
              whole.plain_size, whole.dense_size <= whole.plain_size ? "met" : "NOT MET");
  std::printf("the packed bytes of -x of each program alone at most");
  for (const auto& target : PROGRAM_TARGETS) std::printf(" %s %zu,", target.name, target.bytes);
  std::printf(" %s%s; no row larger with -x than with the adjusted table alone: %s; -x on all together within %.0f ms "
              "(%s %.1f ms, %.1f x the default's time",
              programs_met ? "met" : "NOT MET for", missed.c_str(), adjusted_met ? "met" : "NOT MET", WHOLE_MS,
              tool ? "prgpack" : "engine", whole_ms,
              tool ? whole.dense_tool_ms / whole.plain_tool_ms : whole.dense_ms / whole.plain_ms);
  if (tool) std::printf("; engine %.1f ms, %.1f x", whole.dense_ms, whole.dense_ms / whole.plain_ms);
  std::printf("): %s. The space word grows by at most %zu bytes.\n", whole_ms <= WHOLE_MS ? "met" : "NOT MET",
              most_space);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return ok ? 0 : 1;
}
