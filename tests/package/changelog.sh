#!/bin/sh
# cmake/changelog.cmake on small NEWS files: the entries up to the build's
# version, newest first, wrapped; parts, semicolons and comments; a version
# not released yet dated by the source's date the build gives (no date made
# up: without one it is refused), shown with its development suffix; an
# older version not released and a version without a section refused. And
# on the project's own NEWS.md with the build's version, which must agree
# with it (docs/releases.md): a version in development ("1.3.0~dev") has a
# section not released yet, a released one a dated section.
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
make_changelog() {  # NEWS VERSION [DATE]: the changelog on standard output, or the failure
  cmake -DNEWS="$1" -DVERSION="$2" -DDATE="${3-}" "-DMAINTAINER=A B <a@b.invalid>" -DOUTPUT="$work/out" \
        -P "$source/cmake/changelog.cmake" >"$work/log" 2>&1 && cat "$work/out"
}
march_2=1803978300  # Tue, 02 Mar 2027 09:05:00 UTC, the source's date of these builds
said() {  # TEXT: whether the last failure says TEXT (CMake breaks its messages into lines)
  tr -s ' \n' '  ' <"$work/log" | grep -qF "$1"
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
make_changelog "$work/NEWS.md" 2.0.0 $march_2 >"$work/got" || fail "2.0.0: $(cat "$work/log")"
diff -u "$work/expected-2.0.0" "$work/got" || fail "2.0.0: not the expected changelog"

# The version in development: its suffix shown, dated to the second.
make_changelog "$work/NEWS.md" 2.0.0~dev $((march_2 + 7)) >"$work/got" || fail "2.0.0~dev: $(cat "$work/log")"
sed -e '1s/(2\.0\.0)/(2.0.0~dev)/' -e 's/Tue, 02 Mar 2027 09:05:00/Tue, 02 Mar 2027 09:05:07/' "$work/expected-2.0.0" |
  diff -u - "$work/got" || fail "2.0.0~dev: not the expected changelog"

# No date is made up: an unreleased version without the source's date, or
# one older than the build's, is refused.
if make_changelog "$work/NEWS.md" 2.0.0~dev >/dev/null; then
  fail "2.0.0~dev without a date was dated all the same"
fi
said "version 2.0.0 is not released yet and no DATE was given" || fail "no date: $(cat "$work/log")"
sed 's/^## 1\.10\.0 (.*)$/## 1.10.0 (not released yet)/' "$work/NEWS.md" >"$work/NEWS-gap.md"
if make_changelog "$work/NEWS-gap.md" 2.0.0~dev $march_2 >/dev/null; then
  fail "1.10.0, older and not released, was dated all the same"
fi
said "version 1.10.0, older than the build's 2.0.0, is not released" || fail "gap: $(cat "$work/log")"

# An earlier build leaves the later versions out (1.10.0 is later than 1.9.0).
make_changelog "$work/NEWS.md" 1.9.0 >"$work/got" || fail "1.9.0: $(cat "$work/log")"
tail -n 5 "$work/expected-2.0.0" | diff -u - "$work/got" || fail "1.9.0: not the last entry alone"

if make_changelog "$work/NEWS.md" 1.11.0 >/dev/null; then
  fail "1.11.0, which has no section, was not refused"
fi
grep -q "has no section for version 1.11.0" "$work/log" || fail "1.11.0: $(cat "$work/log")"

# The project's own file, with the build's version.
make_changelog "$source/NEWS.md" "$version" $march_2 >"$work/got" || fail "NEWS.md: $(cat "$work/log")"
[ "$(head -n 1 "$work/got")" = "prgpack ($version) unstable; urgency=medium" ] || fail "NEWS.md: $version is not on top"
case $version in
  *~*) heading="## ${version%%~*} (not released yet)" ;;
  *) heading="## $version ([0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] UTC)" ;;
esac
grep -qx "$heading" "$source/NEWS.md" || fail "NEWS.md: no heading \"$heading\" for version $version"

[ $failures -eq 0 ] || exit 1
echo "the changelog is made from NEWS as it should be"
