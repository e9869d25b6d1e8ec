#!/bin/sh
# Checks the Debian package that `cmake --workflow --preset package` made in
# BUILD_DIR (build/tools): its version is the build's (prgpack --version),
# and so are its manual pages' and its changelog's, a version in development
# sorting before its release; it holds the files a Debian package must; its
# programs carry Debian's hardening (`hardening-check`, from devscripts) and
# work as they are packed (run from the unpacked package); and
# `lintian --pedantic` finds no error and no warning (informational tags are
# printed, not counted, except those of missing hardening and of sections a
# packaged program should not have).
#   tools/check-package.sh [BUILD_DIR]
set -eu
build=${1:-build/tools}
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
version=$("$build/prgpack" --version | sed -n 's/^prgpack //p')
deb=$build/prgpack_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "$deb is missing: the package of version $version"
  exit 1
fi
failed=0

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$deb: Version is not $version"; failed=1; }
case $(dpkg-deb -f "$deb" Maintainer) in
  *"<"*"@"*".invalid>") ;;
  *) echo "$deb: the Maintainer has no address at a .invalid domain"; failed=1 ;;
esac
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
[ -z "$long" ] || { echo "$deb: a description line longer than 80 columns: $long"; failed=1; }

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/prgpack ./usr/bin/prgunpack \
            ./usr/share/man/man1/prgpack.1.gz ./usr/share/man/man1/prgunpack.1.gz \
            ./usr/share/doc/prgpack/copyright ./usr/share/doc/prgpack/changelog.gz \
            ./usr/share/doc/prgpack/README.md ./usr/share/doc/prgpack/format.md ./usr/share/doc/prgpack/NEWS.md \
            ./usr/share/bash-completion/completions/prgpack ./usr/share/bash-completion/completions/prgunpack; do
  printf '%s\n' "$contents" | grep -qx "$path" || { echo "$deb lacks $path"; failed=1; }
done

# The version as the package shows it: the manual pages' header, the
# changelog's first entry; "1.3.0~dev" before "1.3.0" in Debian's order.
dpkg-deb -x "$deb" "$unpacked"
for page in prgpack prgunpack; do
  gzip -dc "$unpacked/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -qF "\"prgpack $version\"" ||
    { echo "$deb: the manual page $page.1 does not name version $version"; failed=1; }
done
[ "$(gzip -dc "$unpacked/usr/share/doc/prgpack/changelog.gz" | head -n 1)" = "prgpack ($version) unstable; urgency=medium" ] ||
  { echo "$deb: the changelog does not begin with version $version"; failed=1; }
case $version in
  *~*) dpkg --compare-versions "$version" lt "${version%%~*}" ||
         { echo "$deb: $version does not sort before ${version%%~*}"; failed=1; } ;;
esac

# Debian's hardening, as hardening-check reads it from the programs: PIE,
# stack protector, fortified functions, RELRO, immediate binding. Not its
# control-flow check: that looks for the CET note, which the linker leaves
# out as long as one object lacks it, and Debian 12's own start-up files do
# (a plain `int main` built with -fcf-protection has none either); the
# programs' code is built with -fcf-protection all the same.
for program in prgpack prgunpack; do
  hardening-check --nocfprotection "$unpacked/usr/bin/$program" ||
    { echo "$deb: $program lacks some of the hardening"; failed=1; }
done

# The programs as the package holds them, run from where dpkg -x put them:
# nothing is installed on the machine that checks the package. They give
# their version, make the same archive as the programs of the build, test it,
# and their manual pages render.
examples=$(dirname "$0")/../examples
for program in prgpack prgunpack; do
  [ "$("$unpacked/usr/bin/$program" --version)" = "$program $version" ] ||
    { echo "$deb: $program --version does not say $program $version"; failed=1; }
  man -l "$unpacked/usr/share/man/man1/$program.1.gz" >/dev/null 2>&1 ||
    { echo "$deb: the manual page $program.1 does not render"; failed=1; }
done
mkdir "$unpacked/packaged" "$unpacked/built"
SOURCE_DATE_EPOCH=920642829 "$unpacked/usr/bin/prgpack" "$examples"/*.92p -q -o"$unpacked/packaged/examples.92s" &&
  SOURCE_DATE_EPOCH=920642829 "$build/prgpack" "$examples"/*.92p -q -o"$unpacked/built/examples.92s" &&
  cmp -s "$unpacked/packaged/examples.92s" "$unpacked/built/examples.92s" &&
  "$unpacked/usr/bin/prgunpack" -t -q "$unpacked/packaged/examples.92s" ||
  { echo "$deb: its prgpack does not make the build's archive of the examples, or its prgunpack refuses it"; failed=1; }

# lintian's own status, and every error or warning it prints; among its
# informational tags, those of missing hardening and unneeded sections.
status=0
report=$(lintian --pedantic --display-info "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
if [ $status -ne 0 ] || printf '%s\n' "$report" | grep -q '^[EW]: '; then
  echo "lintian finds errors or warnings in $deb (status $status)"
  failed=1
fi
if printf '%s\n' "$report" | grep -E -q '^I: [^ ]+ (hardening-[a-z-]+|binary-has-unneeded-section) '; then
  echo "lintian finds missing hardening or unneeded sections in $deb"
  failed=1
fi
[ $failed -eq 0 ] && echo "$deb: version $version, the files a package needs, hardened, lintian clean"
exit $failed
