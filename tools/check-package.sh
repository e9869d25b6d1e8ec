#!/bin/sh
# Checks the Debian package that `cmake --workflow --preset package` made in
# BUILD_DIR (build/tools): its version is the build's (prgpack --version),
# it holds the files a Debian package must, and `lintian --pedantic` finds no
# error and no warning (informational tags are printed, not counted).
#   tools/check-package.sh [BUILD_DIR]
set -eu
build=${1:-build/tools}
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

# lintian's own status, and every error or warning it prints.
status=0
report=$(lintian --pedantic --display-info "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
if [ $status -ne 0 ] || printf '%s\n' "$report" | grep -q '^[EW]: '; then
  echo "lintian finds errors or warnings in $deb (status $status)"
  failed=1
fi
[ $failed -eq 0 ] && echo "$deb: version $version, the files a package needs, lintian clean"
exit $failed
