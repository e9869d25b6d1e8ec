#!/bin/sh
# Builds the benchmark (Release) and prints its table.
#   bench/run.sh [--prgpack PATH] [--runs N] [--plain-cap SECONDS]
# The corpus is the sample programs of tests/data/programs unless --corpus is given.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --workflow --preset bench >/dev/null
for tool in gzip xz zopfli; do
  command -v "$tool" >/dev/null 2>&1 || echo "bench/run.sh: $tool is not installed; its row will be missing (Debian: gzip xz-utils zopfli)" >&2
done
exec build/bench/bench/prgpack_bench --corpus "$root/tests/data/programs" "$@"
