#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang with ASan and UBSan) and
# runs every target for the given time, several at once, each over the seeds
# in fuzz/corpus/<target> and a growing corpus of its own in
# build/fuzz-work/<target>/corpus.
#
#   tools/fuzz.sh [SECONDS] [PARALLEL]        defaults: 60 seconds, 4 at once
#
# Extra libFuzzer flags may be given in FUZZ_FLAGS. Prints each target's
# executions and coverage; exits 1 when any target found something (its
# input is left in build/fuzz-work/<target>/ as crash-*, leak-*, timeout-*
# or oom-*).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
parallel=${2:-4}
build=build/fuzz
work=build/fuzz-work

# Quiet when they succeed; a failing configuration or build shows its output.
mkdir -p "$build"
if ! cmake --preset fuzz >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
if ! cmake --build --preset fuzz -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi

targets=()
for binary in "$build"/fuzz/fuzz_*; do
  [ -x "$binary" ] && targets+=("$(basename "$binary" | sed 's/^fuzz_//')")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built (does clang++ link -fsanitize=fuzzer?)" >&2
  exit 1
fi

run_target() {
  local name=$1
  local dir=$work/$name
  mkdir -p "$dir/corpus"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$name" "$dir/corpus" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=60 \
    -artifact_prefix="$dir/" ${FUZZ_FLAGS:-} >"$dir/log" 2>&1
}

echo "fuzzing ${targets[*]} for ${seconds} s each, ${parallel} at once"
pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  run_target "$name" &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log=$work/$name/log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/' | tail -1)
  if [ "$status" -eq 0 ]; then
    printf '%-16s ok     %s executions, %s\n' "$name" "${execs:-?}" "${coverage:-?}"
  else
    failed=1
    printf '%-16s FAILED (status %s); log: %s\n' "$name" "$status" "$log"
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$log" | head -20 || true
  fi
done
exit "$failed"
