#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, checks the installed CMake
# package and pkg-config file, then builds the C examples (examples/c)
# against the installed libprgpack three ways, CMake's find_package with the
# shared and with the static library and pkg-config (shared, and a static
# link from Libs.private), and runs each on the example programs: pack, list,
# extract and edit against the installed prgpack and prgunpack, cancel,
# threads. Last the Python example (examples/python/pack.py, ctypes) against
# the installed shared library: byte for byte against prgpack's archive, and
# its tests (tests/lib/pack_py_test.py).
#
#     tools/check-install.sh [BUILD_DIR]     (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
prgpack=$prefix/bin/prgpack
prgunpack=$prefix/bin/prgunpack
epoch=920642829  # Fri Mar  5 14:07:09 1999: the same stamp from every build

fail() {
  echo "check-install: $*: FAILED"
  exit 1
}

# ---- The installed package files ----------------------------------------------

# Every imported target's link list without an empty entry (an empty
# generator expression such as $<LINK_ONLY:> included).
targets=$(cat "$prefix"/lib*/cmake/prgpack/prgpackTargets*.cmake)
if grep -E 'INTERFACE_LINK_LIBRARIES' <<<"$targets" | grep -Eq '\$<[A-Z_]+:>|";|;"|;;|""'; then
  grep -E 'INTERFACE_LINK_LIBRARIES' <<<"$targets"
  fail "an empty entry in an installed target's link list"
fi
echo "check-install: the installed targets' link lists: OK"

pc_file=$(find "$prefix" -name prgpack.pc)
export PKG_CONFIG_PATH=$(dirname "$pc_file")
libdir=$(pkg-config --variable=libdir prgpack)
[ "$(pkg-config --modversion prgpack)" = "$("$prgpack" --version | sed 's/^prgpack //')" ] ||
  fail "pkg-config's version is not prgpack's"
grep -qw -- -pthread <<<"$(pkg-config --static --libs prgpack)" || fail "pkg-config --static lacks -pthread"
echo "check-install: pkg-config: OK"

# ---- The C examples, built three ways -------------------------------------------

# What prgunpack prints below its banner.
below_banner() { sed '1,/^$/d'; }

# Runs the examples built into directory $2 ($1 names the build) and
# compares what they give with the tools.
run_examples() {
  local name=$1 bin=$2 out=$work/$1
  mkdir -p "$out/extracted" "$out/by-prgunpack"
  "$bin/pack" "$out/archive.92s" examples/*.92p >"$out/pack.out" 2>&1 &&
    grep -q "programs unpack as they were packed" "$out/pack.out" || { cat "$out/pack.out"; fail "$name: pack"; }
  "$bin/list" "$out/archive.92s" >"$out/list.out" || fail "$name: list"
  "$prgunpack" "$out/archive.92s" -l | below_banner | diff - "$out/list.out" || fail "$name: list and prgunpack -l differ"
  "$bin/extract" "$out/archive.92s" "$out/extracted" >"$out/extract.out" || fail "$name: extract"
  "$prgunpack" "$out/archive.92s" -d"$out/by-prgunpack" >/dev/null
  diff -r "$out/by-prgunpack" "$out/extracted" || fail "$name: extract and prgunpack -d differ"
  "$bin/cancel" examples/*.92p >"$out/cancel.out" 2>&1 &&
    grep -q "Both packs were cancelled" "$out/cancel.out" || { cat "$out/cancel.out"; fail "$name: cancel"; }
  "$bin/threads" tests/data/programs/*.92p >"$out/threads.out" 2>&1 &&
    grep -q "Thread counts 1, 2 and 0 give the same archive" "$out/threads.out" ||
    { cat "$out/threads.out"; fail "$name: threads"; }
  tests/lib/example_edit.sh "$bin/edit" "$prgpack" >"$out/edit.out" 2>&1 ||
    { cat "$out/edit.out"; fail "$name: edit and prgpack differ"; }
  echo "check-install: $name: pack, list, extract, cancel, threads, edit: OK"
}

for kind in shared static; do
  target=prgpack::prgpack
  [ "$kind" = static ] && target=prgpack::prgpack_static
  cmake -S examples/c -B "$work/cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DPRGPACK_TARGET="$target" >/dev/null
  cmake --build "$work/cmake-$kind" >/dev/null
  run_examples "find_package-$kind" "$work/cmake-$kind"
done
# The static build needs no libprgpack.so.
if ldd "$work/cmake-static/pack" | grep -q libprgpack; then fail "the static build links libprgpack.so"; fi

# pkg-config: the shared library, and a static link whose other libraries
# come from Libs.private alone.
mkdir -p "$work/pkg-config" "$work/pkg-config-static"
static_libs=$(pkg-config --static --libs prgpack | sed 's/-lprgpack/-Wl,-Bstatic -lprgpack -Wl,-Bdynamic/')
for example in pack list extract cancel threads edit; do
  flags=(-std=c99 -Wall -Wextra -pedantic -Werror)
  [ "$example" = cancel ] && flags+=(-pthread)
  # Word splitting of pkg-config's output is intended.
  # shellcheck disable=SC2046
  cc "${flags[@]}" -o "$work/pkg-config/$example" "examples/c/$example.c" \
     $(pkg-config --cflags --libs prgpack) -Wl,-rpath,"$libdir"
  # shellcheck disable=SC2086
  cc "${flags[@]}" -o "$work/pkg-config-static/$example" "examples/c/$example.c" \
     $(pkg-config --cflags prgpack) $static_libs
done
run_examples pkg-config "$work/pkg-config"
if ldd "$work/pkg-config-static/pack" | grep -q libprgpack; then fail "the static pkg-config build links libprgpack.so"; fi
run_examples pkg-config-static "$work/pkg-config-static"

# The same archive from every build, apart from the time stamp (bytes 32..55).
masked() { head -c 32 "$1"; tail -c +57 "$1"; }
for name in find_package-static pkg-config pkg-config-static; do
  cmp <(masked "$work/find_package-shared/archive.92s") <(masked "$work/$name/archive.92s") ||
    fail "$name: another archive"
done

# ---- The Python example ------------------------------------------------------------

# pack.py through ctypes gives prgpack's archive byte for byte, with the
# stamp fixed by set_time and by SOURCE_DATE_EPOCH, with and without -x.
for options in "" "-x" "-n"; do
  mkdir -p "$work/python$options/tool" "$work/python$options/ctypes" "$work/python$options/epoch"
  # shellcheck disable=SC2086
  (cd "$work/python$options/tool" && SOURCE_DATE_EPOCH=$epoch "$prgpack" "$OLDPWD"/examples/*.92p $options \
     -oexamples.92s >/dev/null)
  # shellcheck disable=SC2086
  (cd "$work/python$options/ctypes" && python3 "$OLDPWD/examples/python/pack.py" --library "$libdir/libprgpack.so.1" \
     --time $epoch $options examples.92s "$OLDPWD"/examples/*.92p >out.txt) ||
    { cat "$work/python$options/ctypes/out.txt"; fail "pack.py $options"; }
  grep -q "All 4 programs unpack as they were packed" "$work/python$options/ctypes/out.txt" || fail "pack.py $options"
  # shellcheck disable=SC2086
  (cd "$work/python$options/epoch" && SOURCE_DATE_EPOCH=$epoch python3 "$OLDPWD/examples/python/pack.py" \
     --library "$libdir/libprgpack.so.1" --threads 1 $options examples.92s "$OLDPWD"/examples/*.92p >/dev/null) ||
    fail "pack.py $options with SOURCE_DATE_EPOCH"
  for how in ctypes epoch; do
    cmp "$work/python$options/tool/examples.92s" "$work/python$options/$how/examples.92s" ||
      fail "pack.py $options ($how) and prgpack give different archives"
  done
done
echo "check-install: examples/python/pack.py: prgpack's archives byte for byte: OK"
python3 tests/lib/pack_py_test.py --library "$libdir/libprgpack.so.1" --prgpack "$prgpack" --cc cc \
  >"$work/pack_py_test.out" 2>&1 || { cat "$work/pack_py_test.out"; fail "tests/lib/pack_py_test.py"; }
echo "check-install: examples/python/pack.py: its tests: OK"
echo "check-install: the installed header, libraries, CMake package and pkg-config file work"
