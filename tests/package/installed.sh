#!/bin/sh
# Installs a build into a scratch prefix, as `cmake --install` does for users,
# and checks what the packages need of it: the manual pages compressed with
# no name or time inside, rendering without a warning, their FILES section
# naming the prefix's own folder; the changelog made from NEWS.md with the
# build's version on top; the machine-readable copyright file; the bash
# completions. The same through DESTDIR, as the Debian package installs.
#   installed.sh BUILD_DIR VERSION GROFF      (GROFF empty: groff was not found)
set -u
build=$1 version=$2 groff=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}

# A gzip file made by gzip -n: no file name (flag bit 3) and no time (bytes 4 to 7).
check_gzip() {
  header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  case $header in
    1f8b0800000000??) ;;
    *) fail "$1: not compressed without name and time (header $header)" ;;
  esac
  gzip -t "$1" || fail "$1: damaged"
}

check_tree() {
  root=$1 prefix=$2
  for page in prgpack prgunpack; do
    file=$root/share/man/man1/$page.1.gz
    if [ ! -f "$file" ]; then
      fail "$file is missing"
      continue
    fi
    [ -e "$root/share/man/man1/$page.1" ] && fail "$root/share/man/man1/$page.1: an uncompressed page beside it"
    check_gzip "$file"
    gzip -dc "$file" >"$work/$page.1"
    grep -q "^\.I $prefix/share/doc/prgpack/format\.md\$" "$work/$page.1" ||
      fail "$file: FILES does not name $prefix/share/doc/prgpack/format.md"
    [ -f "$root/share/doc/prgpack/format.md" ] || fail "$root/share/doc/prgpack/format.md is missing"
    if [ -n "$groff" ]; then
      warnings=$("$groff" -man -Tutf8 -ww -z "$work/$page.1" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "$file: $warnings"
    fi
    [ -f "$root/share/bash-completion/completions/$page" ] || fail "the bash completion of $page is missing"
  done

  changelog=$root/share/doc/prgpack/changelog.gz
  if [ -f "$changelog" ]; then
    check_gzip "$changelog"
    first=$(gzip -dc "$changelog" | head -n 1)
    [ "$first" = "prgpack ($version) unstable; urgency=medium" ] ||
      fail "$changelog begins \"$first\", not with version $version"
    gzip -dc "$changelog" | grep -q '^ -- prgpack developers <maintainers@prgpack.invalid>  [A-Z][a-z][a-z], [0-3][0-9] [A-Z][a-z][a-z] [0-9]\{4\} [0-2][0-9]:[0-5][0-9]:00 +0000$' ||
      fail "$changelog: no trailer line"
    long=$(gzip -dc "$changelog" | grep -v '^ -- ' | awk 'length > 80' | head -n 1)
    [ -z "$long" ] || fail "$changelog: a line longer than 80 columns: $long"
  else
    fail "$changelog is missing"
  fi

  copyright=$root/share/doc/prgpack/copyright
  if [ -f "$copyright" ]; then
    [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
      fail "$copyright is not machine-readable (DEP-5)"
    grep -q '^License: Expat$' "$copyright" || fail "$copyright names no licence"
  else
    fail "$copyright is missing"
  fi
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
check_tree "$work/prefix" "$work/prefix"
DESTDIR=$work/staging cmake --install "$build" --prefix /opt/prgpack >/dev/null || fail "cmake --install with DESTDIR failed"
check_tree "$work/staging/opt/prgpack" /opt/prgpack

[ $failures -eq 0 ] || exit 1
echo "the installed pages, changelog, copyright and completions are as the packages need them"
