#!/bin/sh
# Renders a manual page the way man does and fails on any warning; checks
# that its header names the project's version.
#   render.sh GROFF PAGE VERSION      (GROFF empty: groff was not found)
groff=$1 page=$2 version=$3
if [ -z "$groff" ]; then
  echo "groff is not installed (Debian: groff-base), so $page is not checked"
  exit 77
fi
warnings=$("$groff" -man -Tutf8 -ww -z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
if ! grep -q "^\.TH .* \"prgpack $version\"" "$page"; then
  echo "$page: the .TH line does not name prgpack $version"
  exit 1
fi
echo "$page renders without warnings"
