#!/usr/bin/env bash
# The source package's autopkgtest, in a throwaway Debian bookworm made with mmdebstrap and entered
# with autopkgtest's unshare backend: autopkgtest builds the package there from the source package
# alone, with the build dependencies apt installs, then runs debian/tests on what it built. Where
# that build is not byte for byte the one Debian.SourcePackage made on this machine, the tests run
# once more on that one. The testbed's tarball is made once per build folder.
# usage: autopkgtest_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/lib.sh" autopkgtest
skip() {
  echo "SKIPPED: $*"
  exit 0
}
for tool in autopkgtest mmdebstrap newuidmap; do
  command -v "$tool" >/dev/null || skip "no $tool (packages autopkgtest, mmdebstrap, uidmap)"
done
user=$(id -un)
grep -q "^$user:" /etc/subuid && grep -q "^$user:" /etc/subgid ||
  skip "$user has no subordinate ids in /etc/subuid and /etc/subgid, which the unshare backend maps"
packages=$build/debian-package
dsc=$(ls "$packages"/*.dsc 2>/dev/null) || fail "a source package in $packages (Debian.SourcePackage makes it)"
deb=$(ls "$packages"/pelmirad_*.deb)

tarball=$build/autopkgtest-bookworm.tar
exec 9>"$tarball.lock"
flock 9
if [ ! -f "$tarball.stamp" ]; then
  if ! "$here/../support/without_inherited_fds.sh" mmdebstrap --variant=buildd bookworm "$tarball" \
    >"$build/autopkgtest-tarball.log" 2>&1; then
    tail -n 5 "$build/autopkgtest-tarball.log"
    [ -n "$(apt-get indextargets 2>/dev/null)" ] || skip "no bookworm tarball: this machine has no apt sources"
    fail "a bookworm tarball: see $build/autopkgtest-tarball.log"
  fi
  touch "$tarball.stamp"
fi
flock -u 9

# run NAME ARGUMENTS...: autopkgtest with ARGUMENTS, its results in $work/NAME.
run() {
  local name=$1 status=0
  shift
  timeout 900 "$here/../support/without_inherited_fds.sh" autopkgtest --apt-upgrade --output-dir "$work/$name" "$@" -- \
    unshare --tarball "$tarball" >"$work/$name.log" 2>&1 || status=$?
  check "$name: autopkgtest exits 0 (it did $status)" [ "$status" = 0 ]
  for test in installed cycle; do
    check "$name: $test passes" grep -Eq "^$test +PASS" "$work/$name/summary"
  done
  if [ "$last_failed" = 1 ] || [ "$status" != 0 ]; then tail -n 40 "$work/$name.log"; fi
  cat "$work/$name"/*-stdout 2>/dev/null || true
}
run "built in the testbed" "$dsc"
if cmp -s "$work/built in the testbed/binaries/pelmirad.deb" "$deb"; then
  echo "the testbed built the same bytes as this machine: $(basename "$deb")"
else
  echo "the testbed built other bytes than this machine: its tests run on this machine's package too"
  run "this machine's package" "$deb" "$dsc"
fi
finish
