// Packs files with the engine and writes the packed stream: the benchmark's
// whole-process stand-in for the packer when no prgpack binary is given, and
// the way adversarial streams (which need not fit an archive) are packed.
//
//   prgpack_bench_pack [--raw] [--threads N] -o OUTPUT FILE...
//
// Without --raw every FILE is a program file and its variable data is
// packed; with --raw the whole files are the streams. --threads is the
// engine's thread count (default 0: one per core, at most one per stream).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "inputs.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  using namespace prgpack;
  platform::prepare_short_run();  // as prgpack does
  bool raw = false;
  int threads = 0;
  std::string output;
  std::vector<bench::Bytes> data;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      raw = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else {
      bench::Bytes file;
      if (!bench::read_file(argv[i], file)) {
        std::fprintf(stderr, "prgpack_bench_pack: cannot read %s\n", argv[i]);
        return 1;
      }
      data.push_back(raw ? std::move(file) : bench::variable_data(file));
    }
  }
  if (output.empty() || data.empty()) {
    std::fprintf(stderr, "usage: prgpack_bench_pack [--raw] [--threads N] -o OUTPUT FILE...\n");
    return 1;
  }
  const std::vector<std::span<const std::uint8_t>> streams(data.begin(), data.end());
  engine::PackContext context;
  context.options.threads = threads;
  const Result<std::vector<std::uint8_t>> packed = engine::compress_streams(context, streams);
  if (!packed) {
    std::fprintf(stderr, "prgpack_bench_pack: %s\n", packed.error().message.c_str());
    return 1;
  }
  if (!bench::write_file(output, *packed)) {
    std::fprintf(stderr, "prgpack_bench_pack: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
