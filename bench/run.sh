#!/bin/sh
# Builds the benchmark (Release) and prints its table.
#   bench/run.sh [--prgpack PATH] [--runs N] [--plain-cap SECONDS]
# The corpus is the sample programs of tests/data/programs unless --corpus is given.
#   bench/run.sh --dense [--runs N] [--threads N]
# prints the table of prgpack -x against the default packing instead.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --workflow --preset bench >/dev/null
if [ "${1:-}" = "--dense" ]; then
  shift
  exec build/bench/bench/prgpack_bench_dense --prgpack build/bench/prgpack "$@" "$root/tests/data/programs"
fi
for tool in gzip xz zopfli; do
  command -v "$tool" >/dev/null 2>&1 || echo "bench/run.sh: $tool is not installed; its row will be missing (Debian: gzip xz-utils zopfli)" >&2
done
exec build/bench/bench/prgpack_bench --corpus "$root/tests/data/programs" "$@"
