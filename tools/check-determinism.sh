#!/usr/bin/env bash
# Checks that prgpack writes the same archive bytes, apart from the 24
# characters of the time stamp (file offsets 32 to 55), from run to run and
# between builds: g++ Release (preset default), g++ Debug (debug), clang
# Release (clang) and the hardened g++ Release the packages are made from
# (tools). Each build packs the examples with and without comments
# and the sample programs of tests/data/programs, and both with comments
# and -x (whose search must take the same steps in every build), and each
# sample program alone with -x (where its designed table counts most); the
# Release build packs everything twice, the second time from another
# directory, in another time zone and locale.
#
#   tools/check-determinism.sh          exits 1 on any difference
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
presets=(default debug clang tools)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs_examples=("$root"/examples/*.92p)
inputs_corpus=("$root"/tests/data/programs/*.92p)

# pack BINARY RUN_DIR: writes RUN_DIR/<set>.92s for every input set.
pack() {
  local binary=$1 dir=$2
  mkdir -p "$dir"
  (cd "$dir" && "$binary" "${inputs_examples[@]}" -oexamples.92s >/dev/null)
  (cd "$dir" && "$binary" "${inputs_examples[@]}" -n -oexamples-n.92s >/dev/null)
  (cd "$dir" && "$binary" "${inputs_corpus[@]}" -ocorpus.92s >/dev/null)
  (cd "$dir" && "$binary" "${inputs_examples[@]}" -x -oexamples-x.92s >/dev/null)
  (cd "$dir" && "$binary" "${inputs_corpus[@]}" -x -ocorpus-x.92s >/dev/null)
  local program
  for program in "${inputs_corpus[@]}"; do
    (cd "$dir" && "$binary" "$program" -x "-oalone-$(basename "$program" .92p)-x.92s" >/dev/null)
  done
}

# The file with its time stamp replaced by 24 '#'.
masked() {
  head -c 32 "$1"
  printf '########################'
  tail -c +57 "$1"
}

for preset in "${presets[@]}"; do
  echo "building prgpack with preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target prgpack -j "$jobs" >/dev/null
  binary=$root/build/$preset/prgpack
  [ -x "$binary" ] || binary=$(find "$root/build/$preset" -name prgpack -type f -perm -u+x | head -1)
  pack "$binary" "$work/$preset"
done
# The same binary again, elsewhere, at another time of day.
TZ=Pacific/Kiritimati LC_ALL=C pack "$root/build/default/prgpack" "$work/again"

status=0
checked=0
for file in "$work"/default/*.92s; do
  name=$(basename "$file")
  for other in "${presets[@]:1}" again; do
    if ! cmp -s <(masked "$file") <(masked "$work/$other/$name"); then
      echo "DIFFERENT: $name from default and from $other"
      cmp <(masked "$file") <(masked "$work/$other/$name") | head -3 || true
      status=1
    fi
    checked=$((checked + 1))
  done
done
echo "determinism: $checked comparisons of $(ls "$work"/default/*.92s | wc -l) archives against the Release build, $([ $status -eq 0 ] && echo all equal || echo DIFFERENCES FOUND)"
exit $status
