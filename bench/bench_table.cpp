// The benchmark table: whole-process times, processor times and peak memory
// of the packer against gzip -9, xz -9e and zopfli on the same bytes (the
// sample programs, and the 17 real-looking programs of generate_programs
// against gzip -9), adversarial inputs, scaling, and the plain search
// against the fast one.
//
//   prgpack_bench [--prgpack PATH] [--corpus DIR] [--runs N] [--plain-cap SECONDS] [--threads N]
//
// Every measured run is a child process: its time is the wall time from fork
// to exit (the median of --runs runs), its memory the peak resident set that
// wait4 reports for it. Commands compared with each other run in turn, one
// run of each after the other, so that a change of the machine's load falls
// on all of them alike. Without --prgpack the corpus row is packed by
// prgpack_bench_pack (the engine behind a minimal reader), which also packs
// the adversarial inputs: those need not fit an archive. --threads is the
// engine's thread count for those rows (0, the default: one per core); the
// table of thread counts runs 1, 2, 4 and one per core.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "engine/state.h"
#include "inputs.h"
#include "plain_search.h"

namespace fs = std::filesystem;
using prgpack::bench::Bytes;
using prgpack::bench::run_once;
using prgpack::bench::Shape;

namespace {

// Values main starts from before it reads the arguments. It raises runs and plain_cap to at least
// 1 and threads to at least 0, so text that atoi reads as 0 still gives one run and a cap of one
// second.
struct Options {
  std::string prgpack;
  std::string corpus = "tests/data/programs";
  int runs = 7;
  int plain_cap = 5;
  int threads = 0;
};

struct Measure {
  // True only when every run exited with status 0. Otherwise the times stay 0 and must not be used
  // as a divisor, which is why the tables test ok before they form a ratio.
  bool ok = false;
  double ms = 0;        // median wall time
  double cpu_ms = 0;    // median processor time, user and system, all threads
  long peak_kb = 0;     // largest peak resident set over the runs
  // Size in bytes of the file at the command's output path, read once after the last round.
  std::uintmax_t output = 0;
};

// A command to measure and where its output goes.
struct Command {
  std::vector<std::string> args;
  std::string output_path;
  // When true, the child's standard output is sent to output_path, as for gzip -c. When false it
  // goes to /dev/null and the command must write output_path itself.
  bool output_is_stdout = false;
};

// Runs every command `runs` times, in turn, and gives each its median time.
std::vector<Measure> measure_interleaved(const std::vector<Command>& commands, int runs) {
  // The outer loop below goes over rounds and the inner one over commands, so two commands give A
  // B A B and not A A B B. The vectors share the index of `commands`, and the result keeps that
  // order, which callers rely on to match rows with names.
  std::vector<Measure> measures(commands.size());
  std::vector<std::vector<double>> times(commands.size());
  std::vector<std::vector<double>> cpu_times(commands.size());
  std::vector<bool> failed(commands.size(), false);
  for (int r = 0; r < runs; ++r) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (failed[i]) continue;
      const Command& command = commands[i];
      std::error_code ignored;
      // An output left by the round before is deleted first, outside the timed part, so each run
      // creates its file anew.
      fs::remove(command.output_path, ignored);
      double ms = 0;
      double cpu_ms = 0;
      long kb = 0;
      if (!run_once(command.args, command.output_is_stdout ? command.output_path : "/dev/null", 0, ms, kb, &cpu_ms)) {
        // One failure drops the command from all later rounds and leaves its ok false; the other
        // commands go on being measured.
        failed[i] = true;
        continue;
      }
      times[i].push_back(ms);
      cpu_times[i].push_back(cpu_ms);
      measures[i].peak_kb = std::max(measures[i].peak_kb, kb);
    }
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (failed[i]) continue;
    std::sort(times[i].begin(), times[i].end());
    std::sort(cpu_times[i].begin(), cpu_times[i].end());
    // The middle of the sorted times: index 3 of 7 runs, and for an even count the upper of the
    // two middle values, index 2 of 4. This needs at least one run. Wall and processor times are
    // sorted apart, so the two medians may come from different runs.
    measures[i].ms = times[i][times[i].size() / 2];
    measures[i].cpu_ms = cpu_times[i][cpu_times[i].size() / 2];
    std::error_code ec;
    // Sizes are read after all rounds, so commands measured in one call need different output
    // paths if their sizes are to be shown. The thread count table lets its commands share one
    // path because it prints no sizes.
    measures[i].output = fs::file_size(commands[i].output_path, ec);
    measures[i].ok = true;
  }
  return measures;
}

// Measures one command alone, through the same loop, so its runs follow each other directly and
// not in turn with those of another command.
Measure measure(const std::vector<std::string>& args, const std::string& output_path, int runs,
                bool output_is_stdout) {
  return measure_interleaved({Command{args, output_path, output_is_stdout}}, runs).front();
}

// A name with a slash is tested as a path; any other is tried in each directory of PATH, much as
// execvp will look it up later. For "/usr/bin:/bin" the pieces are cut at 0 to 8 and 9 to 13;
// `from` then becomes 14, past the length of 13, and the loop ends.
bool on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate = dirs.substr(from, to - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// Returns a string by value. Calls inside printf may pass its c_str() on directly, since the
// temporary lives until the whole printf statement is done; a pointer kept beyond that statement
// would dangle.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// ---- Search timing in a child process (the plain search may be capped) ----

// `prgpack_bench --search plain|fast FILE`: prints the search's time in ms.
int search_mode(const std::string& kind, const std::string& path) {
  using namespace prgpack::engine;
  Bytes data;
  if (!prgpack::bench::read_file(path, data)) return 1;
  // One cell more than there are bytes. The cells are allocated before the clock starts, so
  // neither this nor reading the file counts as search time.
  std::vector<ParseCell> cells(data.size() + 1, ParseCell{});
  const auto start = std::chrono::steady_clock::now();
  if (kind == "plain") {
    prgpack::engine::testing::plain_search_stream(data, cells);
  } else {
    // Built inside the timed part, so the fast search is charged for setting up its chains.
    SearchChains chains;
    search_stream(data, cells, chains);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", ms);
  return 0;
}

// The search time reported by a child, or nothing when it ran out of time.
std::optional<double> time_search(const std::string& self, const std::string& kind, const std::string& path,
                                  const std::string& scratch, unsigned cap) {
  // The child times the search itself and prints the figure into this file; the wall time and
  // memory that run_once measures are dropped, because they include process start and file
  // reading. The cap does apply to the whole child, and 0 means no cap.
  const std::string out = scratch + "/search.txt";
  double wall = 0;
  long kb = 0;
  if (!run_once({self, "--search", kind, path}, out, cap, wall, kb)) return std::nullopt;
  Bytes text;
  prgpack::bench::read_file(out, text);
  // strtod needs a terminated string, and the bytes read from the file have no closing zero.
  text.push_back(0);
  return std::strtod(reinterpret_cast<const char*>(text.data()), nullptr);
}

// ---- Inputs ---------------------------------------------------------------

// `prgpack_bench --write-programs DIR`: writes the real-looking programs
// (generate_programs) to DIR as NAME.92p; returns their paths in order, none
// when one cannot be written.
std::vector<std::string> write_programs(const std::string& dir,
                                        std::span<const std::size_t> sizes = prgpack::bench::REALISTIC_SIZES) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::vector<std::string> paths;
  for (const prgpack::bench::MadeProgram& program : prgpack::bench::generate_programs(sizes)) {
    const std::string path = dir + "/" + program.name + ".92p";
    if (!prgpack::bench::write_file(path, prgpack::bench::program_file(program))) {
      std::fprintf(stderr, "prgpack_bench: cannot write %s\n", path.c_str());
      return {};
    }
    paths.push_back(path);
  }
  return paths;
}

struct Input {
  std::string name;
  std::vector<std::string> files;  // raw streams
  std::size_t bytes = 0;
};

Input write_shape(const std::string& dir, Shape shape, std::size_t size) {
  Input input{std::string(prgpack::bench::shape_name(shape)), {}, size};
  // Shape number and size are both part of the name, so the files of all shapes and sizes exist
  // side by side. They must stay until the end, as the search table reads them again after the
  // packing runs.
  const std::string path = dir + "/shape" + std::to_string(static_cast<int>(shape)) + "_" + std::to_string(size);
  prgpack::bench::write_file(path, prgpack::bench::generate(shape, size));
  input.files.push_back(path);
  return input;
}

// `count` programs of 250 bytes cut from the corpus data, one after another.
Input write_small_programs(const std::string& dir, const Bytes& corpus, int count) {
  constexpr std::size_t SIZE = 250;
  Input input{std::to_string(count) + " programs x 250 bytes", {}, 0};
  for (int k = 0; k < count; ++k) {
    // The start wraps round before a slice could run past the end. With a corpus of 1000 bytes the
    // modulus is 750: programs 0, 1 and 2 start at 0, 250 and 500, and program 3 is back at 750 %
    // 750 = 0.
    const std::size_t from = (static_cast<std::size_t>(k) * SIZE) % (corpus.size() - SIZE);
    // The count is in the name too, so the set of 64 does not overwrite the files of the set of
    // 32, which are packed only after all sets have been written.
    const std::string path = dir + "/small" + std::to_string(count) + "_" + std::to_string(k);
    prgpack::bench::write_file(path, Bytes(corpus.begin() + static_cast<std::ptrdiff_t>(from),
                                           corpus.begin() + static_cast<std::ptrdiff_t>(from + SIZE)));
    input.files.push_back(path);
    input.bytes += SIZE;
  }
  return input;
}

// With --raw the packer gets the files as bare streams, which is the form write_shape and
// write_small_programs store. The .92p program files are passed without it.
Command pack_raw_command(const std::string& packer, const Input& input, const std::string& scratch, int threads) {
  std::vector<std::string> args = {packer, "--raw", "--threads", std::to_string(threads), "-o", scratch + "/packed.bin"};
  args.insert(args.end(), input.files.begin(), input.files.end());
  return Command{args, scratch + "/packed.bin", false};
}

Measure pack_raw(const std::string& packer, const Input& input, const std::string& scratch, int runs, int threads) {
  return measure_interleaved({pack_raw_command(packer, input, scratch, threads)}, runs).front();
}

// Directory of the running executable, taken from the link in /proc, so the sibling programs are
// found whatever the working directory is. If the link cannot be read, the current directory
// stands in.
std::string self_dir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // This mode and the two --write modes end the process as soon as they are met, so options
    // behind them are not read. time_search starts this same executable with --search.
    if (arg == "--search" && i + 2 < argc) return search_mode(argv[i + 1], argv[i + 2]);
    if (arg == "--write-programs" && i + 1 < argc) return write_programs(argv[i + 1]).empty() ? 1 : 0;
    if (arg == "--write-small-programs" && i + 1 < argc) {
      return write_programs(argv[i + 1], prgpack::bench::SMALL_SIZES).empty() ? 1 : 0;
    }
    if (arg == "--prgpack" && i + 1 < argc) {
      options.prgpack = argv[++i];
    } else if (arg == "--corpus" && i + 1 < argc) {
      options.corpus = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      // At least one run, because the median indexes into the list of times.
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--plain-cap" && i + 1 < argc) {
      // At least one second, because run_once takes a cap of 0 as no limit, which would let the
      // plain search run on without end.
      options.plain_cap = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--threads" && i + 1 < argc) {
      options.threads = std::max(0, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: prgpack_bench [--prgpack PATH] [--corpus DIR] [--runs N] [--plain-cap SECONDS] [--threads N]\n");
      return 2;
    }
  }
  // Both programs are looked for under these exact names beside the running one, so renaming
  // either executable breaks the rows that start it.
  const std::string self = self_dir() + "/prgpack_bench";
  const std::string packer = self_dir() + "/prgpack_bench_pack";

  // Corpus: the program files, and their variable data concatenated for the
  // general compressors.
  std::vector<std::string> programs;
  std::error_code ec;
  // A folder that cannot be opened gives an empty loop through the error code, and so ends in the
  // message about no .92p files below.
  for (const auto& entry : fs::directory_iterator(options.corpus, ec)) {
    if (entry.path().extension() == ".92p") programs.push_back(entry.path().string());
  }
  // Directory order is unspecified. Sorting gives the packer and the concatenated corpus the same
  // order on every run, which keeps output sizes comparable.
  std::sort(programs.begin(), programs.end());
  if (programs.empty()) {
    std::fprintf(stderr, "prgpack_bench: no .92p files in %s\n", options.corpus.c_str());
    return 1;
  }
  Bytes corpus;
  for (const std::string& path : programs) {
    Bytes file;
    prgpack::bench::read_file(path, file);
    const Bytes data = prgpack::bench::variable_data(file);
    corpus.insert(corpus.end(), data.begin(), data.end());
  }
  // A writable array and not a string literal, since mkdtemp replaces the X characters in place.
  // Every file the benchmark makes from here on lies in this folder, which is removed at the end
  // of main.
  char scratch_template[] = "/tmp/prgpack_bench.XXXXXX";
  if (mkdtemp(scratch_template) == nullptr) return 1;
  const std::string scratch = scratch_template;
  const std::string corpus_path = scratch + "/corpus.bin";
  prgpack::bench::write_file(corpus_path, corpus);

  std::printf("# prgpack benchmark\n\n");
  std::printf("Median of %d runs per row (xz and zopfli: %d); wall time of the whole process from fork to exit;\n"
              "CPU = its processor time, user and system, on all its threads; peak memory = the child's peak\n"
              "resident set (both from wait4).\n\n",
              options.runs, std::min(options.runs, 3));

  // ---- The two sets of programs against gzip -9 ----
  // The packer (prgpack when given, and the engine behind a minimal reader)
  // and gzip -9 on the same bytes, run in turn. The sample programs also
  // meet xz and zopfli.
  struct Row {
    std::string name;
    Measure m;
  };
  std::vector<std::string> missing;
  // Decides the row order: with prgpack the engine is row 1, without it row 0. The choice of
  // stand_in further down depends on this.
  const bool with_prgpack = !options.prgpack.empty() && on_path(options.prgpack);
  if (!options.prgpack.empty() && !with_prgpack) missing.push_back(options.prgpack);
  if (!on_path("gzip")) missing.push_back("gzip");
  // Builds `names` and `commands` in step, so that index i means the same command in both. The
  // packer's row always comes first and print_targets relies on that. The packers read the program
  // files, while gzip reads `bytes_path`, the same programs' variable data joined in one file.
  const auto against_gzip = [&](const std::vector<std::string>& files, const std::string& bytes_path) {
    std::vector<std::string> names;
    std::vector<Command> commands;
    if (with_prgpack) {
      std::vector<std::string> args = {options.prgpack, "-o" + scratch + "/out.92s"};
      args.insert(args.end(), files.begin(), files.end());
      names.push_back("prgpack");
      commands.push_back(Command{args, scratch + "/out.92s", false});
    }
    std::vector<std::string> args = {packer, "--threads", std::to_string(options.threads), "-o", scratch + "/packed.bin"};
    args.insert(args.end(), files.begin(), files.end());
    names.push_back("engine (prgpack_bench_pack)");
    commands.push_back(Command{args, scratch + "/packed.bin", false});
    if (on_path("gzip")) {
      names.push_back("gzip -9");
      commands.push_back(Command{{"gzip", "-9", "-c", bytes_path}, scratch + "/compressed-gzip", true});
    }
    const std::vector<Measure> measured = measure_interleaved(commands, options.runs);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < names.size(); ++i) rows.push_back({names[i], measured[i]});
    return rows;
  };
  // Prints one table and returns the gzip measure the ratios were formed with, or null when gzip
  // was not run or failed; the ratio columns then show "-". The pointer leads into `rows`, so that
  // vector must outlive it and must not grow while it is used.
  const auto print_rows = [](const std::vector<Row>& rows) {
    const Measure* gzip = nullptr;
    for (const Row& row : rows) {
      if (row.name == "gzip -9" && row.m.ok) gzip = &row.m;
    }
    std::printf("| command | time ms | x gzip -9 | CPU ms | CPU x gzip -9 | peak KB | output bytes |\n"
                "|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& row : rows) {
      if (!row.m.ok) {
        std::printf("| %s | failed | | | | | |\n", row.name.c_str());
        continue;
      }
      std::printf("| %s | %s | %s | %s | %s | %ld | %ju |\n", row.name.c_str(), fixed(row.m.ms, 1).c_str(),
                  gzip != nullptr ? fixed(row.m.ms / gzip->ms, 2).c_str() : "-", fixed(row.m.cpu_ms, 1).c_str(),
                  gzip != nullptr ? fixed(row.m.cpu_ms / gzip->cpu_ms, 2).c_str() : "-", row.m.peak_kb, row.m.output);
    }
    return gzip;
  };
  // The targets speak of prgpack when it is given and ran, else of the
  // engine stand-in.
  const auto print_targets = [&](const std::vector<Row>& rows, const Measure* gzip, const Measure* zopfli) {
    // The first row is prgpack whenever it was found, even if its run failed; in that case
    // packed.ok is false and the line carries no figures.
    const Row& packer_row = rows.front();
    const Measure& packed = packer_row.m;
    std::printf("\nTargets (%s): ", packer_row.name.c_str());
    if (gzip != nullptr && packed.ok) {
      // Verdicts compare the unrounded times. At 150.4 ms against gzip's 100 ms the line shows
      // 1.50 x and still says NOT MET, as 150.4 is above 150.
      std::printf("time <= 1.5 x gzip -9: %s x, %s; CPU time <= 3 x gzip -9's: %s x, %s",
                  fixed(packed.ms / gzip->ms, 2).c_str(), verdict(packed.ms <= 1.5 * gzip->ms),
                  fixed(packed.cpu_ms / gzip->cpu_ms, 2).c_str(), verdict(packed.cpu_ms <= 3 * gzip->cpu_ms));
    }
    if (zopfli != nullptr && packed.ok) {
      std::printf("; zopfli time >= 30 x: %s x, %s", fixed(zopfli->ms / packed.ms, 1).c_str(),
                  verdict(zopfli->ms >= 30 * packed.ms));
    }
    std::printf("\n\n");
  };

  std::printf("## Corpus: %zu programs, %zu bytes of variable data\n\n", programs.size(), corpus.size());
  std::vector<Row> rows = against_gzip(programs, corpus_path);
  // The slow compressors get at most 3 runs, fewer if --runs is lower. They are measured after the
  // interleaved rows, each alone, and can share one output path because each call reads its size
  // before the next one starts.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int runs;
  } compressors[] = {
      {"xz -9e", {"xz", "-9e", "-c", corpus_path}, std::min(options.runs, 3)},
      {"zopfli", {"zopfli", "-c", corpus_path}, std::min(options.runs, 3)},
  };
  for (const auto& c : compressors) {
    if (!on_path(c.args[0])) {
      missing.push_back(c.args[0]);
      continue;
    }
    rows.push_back({c.name, measure(c.args, scratch + "/compressed", c.runs, true)});
  }
  // Looked up only now that `rows` is complete: a later push_back could move the elements and
  // leave this pointer dangling.
  const Measure* zopfli = nullptr;
  for (const Row& row : rows) {
    if (row.name == "zopfli" && row.m.ok) zopfli = &row.m;
  }
  const Measure* gzip = print_rows(rows);
  for (const std::string& name : missing) std::printf("\n**%s is not installed: its row is missing.**\n", name.c_str());
  print_targets(rows, gzip, zopfli);
  // The adversarial inputs are compared with the stand-in's own corpus
  // time, since the stand-in packs them.
  const Row& stand_in = rows[with_prgpack ? 1 : 0];
  // 0 marks a corpus time that could not be measured. The adversarial table then prints "-" for
  // the ratio and its time target counts as not met.
  const double corpus_ms = stand_in.m.ok ? stand_in.m.ms : 0;

  // The 17 real-looking programs the benchmark makes (generate_programs),
  // and a set of the same kind with half of them small.
  const struct {
    const char* title;
    const char* option;
    std::span<const std::size_t> sizes;
  } made_sets[] = {{"Generated programs", "--write-programs", prgpack::bench::REALISTIC_SIZES},
                   {"Generated programs, half under 1 KB", "--write-small-programs", prgpack::bench::SMALL_SIZES}};
  for (const auto& set : made_sets) {
    const std::string folder = scratch + "/made-" + set.option;
    const std::vector<std::string> made = write_programs(folder, set.sizes);
    Bytes made_bytes;
    // The programs are generated a second time to join their data for gzip. The comparison on
    // equal bytes therefore depends on generate_programs giving the same programs for the same
    // sizes as it did inside write_programs.
    for (const prgpack::bench::MadeProgram& program : prgpack::bench::generate_programs(set.sizes)) {
      made_bytes.insert(made_bytes.end(), program.data.begin(), program.data.end());
    }
    const std::string made_path = folder + ".bin";
    prgpack::bench::write_file(made_path, made_bytes);
    std::printf("## %s (prgpack_bench %s DIR): %zu programs, %zu bytes of variable data\n\n", set.title, set.option,
                made.size(), made_bytes.size());
    const std::vector<Row> made_rows = against_gzip(made, made_path);
    // print_rows runs while the arguments are evaluated, so the table is printed before the
    // targets line that belongs under it.
    print_targets(made_rows, print_rows(made_rows), nullptr);
  }

  // ---- Adversarial inputs and scaling ----
  const std::size_t sizes[] = {8192, 16384, 32768, 65535};
  const int program_counts[] = {32, 64, 128, 256};
  struct Series {
    std::string name;
    std::vector<Input> inputs;  // one per size, smallest first
    std::vector<Measure> results;
  };
  std::vector<Series> series;
  for (const Shape shape : prgpack::bench::ALL_SHAPES) {
    Series s{std::string(prgpack::bench::shape_name(shape)), {}, {}};
    for (const std::size_t size : sizes) s.inputs.push_back(write_shape(scratch, shape, size));
    series.push_back(std::move(s));
  }
  {
    Series s{"programs x 250 bytes", {}, {}};
    for (const int count : program_counts) s.inputs.push_back(write_small_programs(scratch, corpus, count));
    series.push_back(std::move(s));
  }
  for (Series& s : series) {
    for (const Input& input : s.inputs) {
      // Results are appended in the order of the inputs, so results[i] belongs to inputs[i]; the
      // tables below index both that way.
      s.results.push_back(pack_raw(packer, input, scratch, options.runs, options.threads));
    }
  }

  std::printf("## Adversarial inputs, packed whole by prgpack_bench_pack\n\n");
  std::printf("| input | bytes | time ms | x corpus | peak KB | limit KB | output bytes |\n"
              "|---|---:|---:|---:|---:|---:|---:|\n");
  bool all_within_time = true;
  bool all_within_memory = true;
  for (const Series& s : series) {
    // Only the largest input of each series is judged here; the smaller ones serve the scaling
    // table.
    const Input& input = s.inputs.back();
    const Measure& m = s.results.back();
    // For 65535 bytes: 64 x 65535 + 8388608 = 12582848 bytes, which is 12287 KB after the division
    // rounds down. ru_maxrss is in KB on Linux, so the two compare directly.
    const long limit_kb = static_cast<long>((64 * input.bytes + 8 * 1024 * 1024) / 1024);
    if (!m.ok) {
      std::printf("| %s | %zu | failed | | | | |\n", input.name.c_str(), input.bytes);
      all_within_time = all_within_memory = false;
      continue;
    }
    all_within_time = all_within_time && corpus_ms > 0 && m.ms <= 10 * corpus_ms;
    all_within_memory = all_within_memory && m.peak_kb <= limit_kb;
    std::printf("| %s | %zu | %s | %s | %ld | %ld | %ju |\n", input.name.c_str(), input.bytes,
                fixed(m.ms, 1).c_str(), corpus_ms > 0 ? fixed(m.ms / corpus_ms, 2).c_str() : "-", m.peak_kb,
                limit_kb, m.output);
  }
  std::printf("\nTargets: every input <= 10 x the corpus time: %s; peak memory <= 64 bytes per input byte + 8 MB: %s\n\n",
              verdict(all_within_time), verdict(all_within_memory));

  std::printf("## Scaling: time ms at 8, 16, 32 and 64 KB (ratio to the half size)\n\n");
  std::printf("| input | 8 KB | 16 KB | 32 KB | 64 KB | worst doubling |\n|---|---:|---:|---:|---:|---:|\n");
  bool all_doublings = true;
  for (const Series& s : series) {
    std::printf("| %s |", s.name.c_str());
    double worst = 0;
    for (std::size_t i = 0; i < s.results.size(); ++i) {
      const Measure& m = s.results[i];
      if (!m.ok) {
        std::printf(" failed |");
        all_doublings = false;
        continue;
      }
      std::printf(" %s", fixed(m.ms, 1).c_str());
      // A ratio needs two neighbouring sizes that both ran. From 10 ms to 23 ms it is 2.30, within
      // the limit of 2.5. A failed size prints "failed", gives no ratio to the next one and has
      // already made the target count as not met.
      if (i > 0 && s.results[i - 1].ok) {
        const double ratio = m.ms / s.results[i - 1].ms;
        worst = std::max(worst, ratio);
        std::printf(" (%s)", fixed(ratio, 2).c_str());
      }
      std::printf(" |");
    }
    all_doublings = all_doublings && worst <= 2.5;
    std::printf(" %s |\n", fixed(worst, 2).c_str());
  }
  std::printf("\nTarget: each doubling at most x 2.5: %s\n\n", verdict(all_doublings));

  // ---- Thread counts ----
  {
    // hardware_concurrency may return 0 when the number is unknown; that counts as one core.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts = {1, 2, 4, cores};
    // Sorted first because unique drops only neighbouring duplicates: 4 cores give 1, 2, 4 and 8
    // cores give 1, 2, 4, 8. It also keeps 1 in front, where the table takes its base from.
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    // About the heaviest input that still fits one archive: 30 programs of
    // 65535 bytes of one value.
    Input heavy{"30 x 65535 bytes of one value", {}, 0};
    const std::string one_value = scratch + "/one_value_65535";
    prgpack::bench::write_file(one_value, prgpack::bench::generate(Shape::OneByte, 65535));
    for (int k = 0; k < 30; ++k) {
      // The same path is listed 30 times, so one file on disk stands for 30 streams, 1966050 bytes
      // in all.
      heavy.files.push_back(one_value);
      heavy.bytes += 65535;
    }
    std::vector<Command> commands_t;
    for (const int threads : counts) {
      std::vector<std::string> args = {packer, "--threads", std::to_string(threads), "-o", scratch + "/packed.bin"};
      args.insert(args.end(), programs.begin(), programs.end());
      commands_t.push_back(Command{args, scratch + "/packed.bin", false});
    }
    // Appended behind the sample program commands, so the results form two blocks of counts.size()
    // entries each.
    for (const int threads : counts) commands_t.push_back(pack_raw_command(packer, heavy, scratch, threads));
    const std::vector<Measure> m = measure_interleaved(commands_t, options.runs);
    std::printf("## Thread counts (%d cores), packed by prgpack_bench_pack, all rows in turn\n\n", cores);
    std::printf("| input | threads | time ms | speed-up | peak KB | KB more than 1 thread, per thread |\n"
                "|---|---:|---:|---:|---:|---:|\n");
    bool heavy_speed = false;
    bool memory = true;
    for (std::size_t set = 0; set < 2; ++set) {
      // The one-thread run of the block. With four counts the sample programs have theirs at m[0]
      // and the heavy input at m[4].
      const Measure& one = m[set * counts.size()];
      for (std::size_t i = 0; i < counts.size(); ++i) {
        const Measure& r = m[set * counts.size() + i];
        const char* name = set == 0 ? "sample programs" : heavy.name.c_str();
        if (!r.ok || !one.ok) {
          std::printf("| %s | %d | failed | | | |\n", name, counts[i]);
          memory = false;
          continue;
        }
        // The growth is divided by the full thread count, not by the threads added: 20000 KB on
        // one thread and 24000 KB on 4 give 1000 KB per thread. The target on the next line would
        // allow 20000 + 4 x 1024 = 24096 KB there.
        const double per_thread = static_cast<double>(r.peak_kb - one.peak_kb) / counts[i];
        memory = memory && r.peak_kb <= one.peak_kb + 1024L * counts[i];
        // Judged only on the heavy input at one thread per core. It stays false if that run or the
        // one-thread run failed.
        if (set == 1 && counts[i] == cores) heavy_speed = one.ms >= 4 * r.ms;
        std::printf("| %s | %d | %s | %s | %ld | %s |\n", name, counts[i], fixed(r.ms, 1).c_str(),
                    fixed(one.ms / r.ms, 2).c_str(), r.peak_kb, i == 0 ? "-" : fixed(per_thread, 0).c_str());
      }
    }
    std::printf("\nTargets: %s on %d threads at least 4 x faster than on 1: %s; peak memory at most the "
                "1-thread peak + 1 MB per thread: %s\n\n",
                heavy.name.c_str(), cores, verdict(heavy_speed), verdict(memory));
  }

  // ---- Plain search against the fast one ----
  std::printf("## Search alone: plain (every earlier position compared) against fast, in ms\n\n");
  std::printf("The plain search runs in a child process that is stopped after %d s (\"> %d s\").\n\n",
              options.plain_cap, options.plain_cap);
  std::printf("| input | bytes | fast ms | plain ms | plain / fast |\n|---|---:|---:|---:|---:|\n");
  for (const Series& s : series) {
    if (s.inputs.front().files.size() != 1) continue;  // the searches are of single streams
    bool capped = false;
    for (const Input& input : s.inputs) {
      const auto fast = time_search(self, "fast", input.files.front(), scratch, 0);
      std::optional<double> plain;
      // Once a size has hit the cap, larger ones of the shape are not tried; they print the cap as
      // well, such as "> 5000" for 5 s. Any other failure of the plain child gives the same empty
      // result and is shown the same way.
      if (!capped) plain = time_search(self, "plain", input.files.front(), scratch, options.plain_cap);
      capped = capped || !plain;  // a larger input of the same shape takes longer still
      std::printf("| %s | %zu | %s | %s | %s |\n", input.name.c_str(), input.bytes,
                  fast ? fixed(*fast, 2).c_str() : "failed",
                  plain ? fixed(*plain, 1).c_str() : ("> " + std::to_string(options.plain_cap * 1000)).c_str(),
                  fast && plain ? fixed(*plain / *fast, 0).c_str() : "-");
    }
  }
  std::printf("\n");
  // Takes the error code so that a failed removal does not throw after the tables are printed.
  fs::remove_all(scratch, ec);
  return 0;
}
