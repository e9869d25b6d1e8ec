#!/usr/bin/env bash
# The edit example (examples/c/edit.c) against prgpack: `edit ARCHIVE NEW
# [-u] [+FILE ...] [-NAME ...]` must write what `prgpack ARCHIVE FILE... -u
# -rNAME... -oNEW` writes, byte for byte, print what prgpack prints below its
# banner (its progress line at its end alone) and warn as it warns; a
# refusal writes nothing and leaves an archive edited in place as it was.
# Run by ctest against the build and by tools/check-install.sh against the
# installed library.
#
#     tests/lib/example_edit.sh EDIT PRGPACK
set -euo pipefail
edit=$1
prgpack=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=920642829
examples=$root/examples
programs=$root/tests/data/programs
groups=$root/tests/data/groups

fail() {
  echo "example_edit: $*: FAILED"
  exit 1
}

# The archive every case edits, and another archive to add from.
"$prgpack" -q "$examples"/*.92p -o"$work/games.92s"
"$prgpack" -q "$programs/22_clock.92p" "$programs/27_pong2.92p" -o"$work/more.92s"

# Each side works in a folder of its own on a copy of games.92s.
prepare() {
  rm -rf "$work/edit" "$work/tool"
  mkdir "$work/edit" "$work/tool"
  cp "$work/games.92s" "$work/edit/"
  cp "$work/games.92s" "$work/tool/"
}

# same NAME ARCHIVE NEW EDIT-ARGUMENTS...: prgpack's arguments are edit's,
# +FILE as FILE and -NAME as -rNAME.
same() {
  local name=$1 archive=$2 new=$3
  shift 3
  local arguments=() argument
  for argument in "$@"; do
    case $argument in
      -u) arguments+=(-u) ;;
      +*) arguments+=("${argument#+}") ;;
      -*) arguments+=("-r${argument#-}") ;;
    esac
  done
  prepare
  (cd "$work/edit" && "$edit" "$archive" "$new" "$@" >out.txt 2>err.txt) ||
    { cat "$work/edit/out.txt" "$work/edit/err.txt"; fail "$name: edit"; }
  (cd "$work/tool" && "$prgpack" "$archive" "${arguments[@]}" -o"$new" >out.txt 2>err.txt) ||
    { cat "$work/tool/err.txt"; fail "$name: prgpack"; }
  cmp "$work/tool/$new" "$work/edit/$new" || fail "$name: another archive than prgpack's"
  diff <(sed '1,/^$/d; s/.*\r//' "$work/tool/out.txt") "$work/edit/out.txt" || fail "$name: other lines than prgpack's"
  diff "$work/tool/err.txt" "$work/edit/err.txt" || fail "$name: other warnings than prgpack's"
  echo "example_edit: $name: OK"
}

same "programs from an archive and a group added (a name twice: warned)" \
  games.92s out.92s +../more.92s +"$groups/mixed.92g"
same "-u: a program replaces one of its name; -NAME with wildcards" \
  games.92s out.92s -u +"$examples/hello.92p" +"$groups/programs.92g" -D* -?eep
same "in place: the archive replaced by the edited one" \
  games.92s games.92s +"$programs/23_notes.92p" -u -counter

# refused NAME EXPECTED-MESSAGE NEW ARGUMENTS...: games.92s and a program
# file, notes.92p, stay as they were; nothing else is written.
refused() {
  local name=$1 message=$2 new=$3
  shift 3
  prepare
  cp "$examples/hello.92p" "$work/edit/notes.92p"
  if (cd "$work/edit" && "$edit" games.92s "$new" "$@" >out.txt 2>err.txt); then fail "$name: not refused"; fi
  grep -qF "ERROR: $message" "$work/edit/err.txt" || { cat "$work/edit/err.txt"; fail "$name: not its message"; }
  cmp "$work/games.92s" "$work/edit/games.92s" || fail "$name: the archive was changed"
  cmp "$examples/hello.92p" "$work/edit/notes.92p" || fail "$name: the program file was changed"
  [ "$(ls "$work/edit")" = "$(printf '%s\n' err.txt games.92s notes.92p out.txt)" ] || fail "$name: a file was left"
  echo "example_edit: $name: OK"
}

head -c 300 "$work/more.92s" >"$work/cut.92s"
refused "a name that matches nothing" "No program matches \`nothing'" games.92s +"$examples/hello.92p" -nothing
refused "a damaged archive added" "Can't read archive \`../cut.92s'" games.92s -u +../cut.92s
refused "a file that is not there" "Can't read \`nothere.92p'" games.92s +nothere.92p
refused "a program file as the new archive" "Output file \`notes.92p' exists and is not a prgpack archive" \
  notes.92p +"$examples/beep.92p"
