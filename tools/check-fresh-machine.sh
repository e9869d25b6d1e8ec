#!/usr/bin/env bash
# Runs the README's "On a fresh machine" lines, as written there, on a fresh
# Debian 12: a minimal system made by debootstrap, its package lists emptied
# as in Debian's container images, the sources copied in (the work tree's
# tracked files, as `git stash create` records them). The install line, then
# the README's two commands (the programs and the examples packed;
# everything built and tested), as root inside it, with CI set as .ci/run
# has it, so that the tests that CI must not skip (groff, bash-completion,
# libtifiles) fail the configuration when their package is missing. Needs
# root, debootstrap and Debian's package archive: the one this machine's apt
# takes bookworm from, unless MIRROR names another.
#
#   tools/check-fresh-machine.sh [MIRROR]      exits 1 when a line fails
set -euo pipefail
cd "$(dirname "$0")/.."
mirror=${1:-$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
              awk '$2 == "bookworm" { print $1; exit }')}
[ -n "$mirror" ] || { echo "no package archive of bookworm is configured; name one"; exit 1; }
root=$(mktemp -d /tmp/prgpack-fresh-XXXXXX)
chmod 755 "$root"  # the system's root folder: the tests' other user must pass it
cleanup() {
  for mount in "$root/dev" "$root/proc"; do
    mountpoint -q "$mount" && umount -l "$mount"
  done
  rm -rf "$root"
}
trap cleanup EXIT

# The README's lines: the install line, and the two commands behind
# "Build the two programs" and "Build everything", each an indented line.
readme_line() {  # PATTERN: the first indented line of the README that matches
  grep -m 1 -E "^    $1" README.md | sed 's/^    //'
}
install_line=$(readme_line 'apt-get ')
first_command=$(readme_line 'cmake --workflow --preset tools ')
second_command=$(readme_line 'cmake --workflow --preset default$')
for line in "$install_line" "$first_command" "$second_command"; do
  [ -n "$line" ] || { echo "a line of the README's \"On a fresh machine\" was not found"; exit 1; }
done

echo "check-fresh-machine: making a minimal Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -n 20 "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
# Debian's container images come without package lists.
rm -rf "$root"/var/lib/apt/lists/*
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mkdir "$root/prgpack"
tree=$(git stash create)
git archive "${tree:-HEAD}" | tar -x -C "$root/prgpack"

run() {  # LINE: runs it as root in the fresh system, in the sources
  echo "check-fresh-machine: $1"
  chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CI=true sh -c "cd /prgpack && $1"
}
status=0
for line in "$install_line" "$first_command" "$second_command"; do
  if ! run "$line" >"$root/output" 2>&1; then
    grep -E -B2 -A12 '^\[ RUN|Failure$' "$root/output" | tail -n 80 || true
    tail -n 30 "$root/output"
    echo "check-fresh-machine: FAILED: $line"
    status=1
    break
  fi
  tail -n 2 "$root/output"
done
[ $status -eq 0 ] && echo "check-fresh-machine: the README's install line and both commands work on a fresh Debian 12"
exit $status
