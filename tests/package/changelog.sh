#!/bin/sh
# cmake/changelog.cmake on small NEWS files: the entries up to the build's
# version, newest first, wrapped; parts, semicolons and comments; a version
# not released yet dated a day after the one before; a version without a
# section refused. And on the project's own NEWS.md with the build's version.
#   changelog.sh SOURCE_DIR VERSION
set -u
source=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}
make_changelog() {  # NEWS VERSION: the changelog on standard output, or the failure
  cmake -DNEWS="$1" -DVERSION="$2" "-DMAINTAINER=A B <a@b.invalid>" -DOUTPUT="$work/out" \
        -P "$source/cmake/changelog.cmake" >"$work/log" 2>&1 && cat "$work/out"
}

cat >"$work/NEWS.md" <<'NEWS'
# News

Text before the first version is no entry.

## 2.0.0 (not released yet)

### Part one

- A long item whose words go on and on until the line is far too long for the
  changelog; it has a semicolon; and it is wrapped.
<!-- a note
     over two lines -->

### Empty part

<!-- nothing yet -->

## 1.10.0 (2027-03-01 09:05 UTC)

- Ten.

## 1.9.0 (2027-02-28 23:59 UTC)

- Nine.
NEWS

cat >"$work/expected-2.0.0" <<'EXPECTED'
prgpack (2.0.0) unstable; urgency=medium

  * Part one:
    - A long item whose words go on and on until the line is far too long for
      the changelog; it has a semicolon; and it is wrapped.

 -- A B <a@b.invalid>  Tue, 02 Mar 2027 09:05:00 +0000

prgpack (1.10.0) unstable; urgency=medium

  * Ten.

 -- A B <a@b.invalid>  Mon, 01 Mar 2027 09:05:00 +0000

prgpack (1.9.0) unstable; urgency=medium

  * Nine.

 -- A B <a@b.invalid>  Sun, 28 Feb 2027 23:59:00 +0000
EXPECTED
make_changelog "$work/NEWS.md" 2.0.0 >"$work/got" || fail "2.0.0: $(cat "$work/log")"
diff -u "$work/expected-2.0.0" "$work/got" || fail "2.0.0: not the expected changelog"

# An earlier build leaves the later versions out (1.10.0 is later than 1.9.0).
make_changelog "$work/NEWS.md" 1.9.0 >"$work/got" || fail "1.9.0: $(cat "$work/log")"
tail -n 5 "$work/expected-2.0.0" | diff -u - "$work/got" || fail "1.9.0: not the last entry alone"

if make_changelog "$work/NEWS.md" 1.11.0 >/dev/null; then
  fail "1.11.0, which has no section, was not refused"
fi
grep -q "has no section for version 1.11.0" "$work/log" || fail "1.11.0: $(cat "$work/log")"

# The project's own file, with the build's version.
make_changelog "$source/NEWS.md" "$version" >"$work/got" || fail "NEWS.md: $(cat "$work/log")"
[ "$(head -n 1 "$work/got")" = "prgpack ($version) unstable; urgency=medium" ] || fail "NEWS.md: $version is not on top"

[ $failures -eq 0 ] || exit 1
echo "the changelog is made from NEWS as it should be"
