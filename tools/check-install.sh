#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, then builds the C example
# (examples/c/pack.c) against the installed libprgpack in three ways and runs
# each on the example programs: CMake's find_package with the shared library
# and with the static one, and pkg-config.
#
#     tools/check-install.sh [BUILD_DIR]     (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

run() {
  local name=$1 program=$2
  mkdir -p "$work/$name"
  if "$program" "$work/$name/archive.92s" examples/*.92p >"$work/$name.out" 2>&1 \
      && grep -q "programs unpack as they were packed" "$work/$name.out"; then
    echo "check-install: $name: OK"
  else
    cat "$work/$name.out"
    echo "check-install: $name: FAILED"
    exit 1
  fi
}

for kind in shared static; do
  target=prgpack::prgpack
  [ "$kind" = static ] && target=prgpack::prgpack_static
  cmake -S examples/c -B "$work/cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DPRGPACK_TARGET="$target" >/dev/null
  cmake --build "$work/cmake-$kind" >/dev/null
  run "find_package-$kind" "$work/cmake-$kind/pack"
done

pc_file=$(find "$prefix" -name prgpack.pc)
export PKG_CONFIG_PATH=$(dirname "$pc_file")
libdir=$(pkg-config --variable=libdir prgpack)
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/pack-pkg-config" examples/c/pack.c \
   $(pkg-config --cflags --libs prgpack) -Wl,-rpath,"$libdir"
run pkg-config "$work/pack-pkg-config"

# The same archive from every build, apart from the time stamp (bytes 32..55).
masked() { head -c 32 "$1"; tail -c +57 "$1"; }
for name in find_package-static pkg-config; do
  cmp <(masked "$work/find_package-shared/archive.92s") <(masked "$work/$name/archive.92s")
done
echo "check-install: the installed header, libraries, CMake package and pkg-config file work"
