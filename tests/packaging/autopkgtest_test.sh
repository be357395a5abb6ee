#!/usr/bin/env bash
# The source package's autopkgtest, in a throwaway Debian system of the release made with
# mmdebstrap and entered with autopkgtest's unshare backend: autopkgtest builds the package there
# from the source package alone, with the build dependencies apt installs, then runs debian/tests
# on what it built. Where that build is not byte for byte the one Debian.SUITE.SourcePackage made,
# the tests run once more on that one. The testbed's tarball is made once per build folder; a
# machine that cannot make it, or run it, fails the test.
# usage: autopkgtest_test.sh BUILD_DIR SUITE
set -euo pipefail
build=$(cd "$1" && pwd) suite=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/lib.sh" autopkgtest
for tool in autopkgtest mmdebstrap newuidmap; do
  command -v "$tool" >/dev/null || fail "there is $tool (packages autopkgtest, mmdebstrap, uidmap)"
done
user=$(id -un)
grep -q "^$user:" /etc/subuid && grep -q "^$user:" /etc/subgid ||
  fail "$user has subordinate ids in /etc/subuid and /etc/subgid, which the unshare backend maps"
packages=$build/debian-package-$suite
ls "$packages"/*.dsc >/dev/null 2>&1 ||
  fail "a source package in $packages (Debian.${suite^}.SourcePackage makes it)"

"$here/../support/debian_tree.sh" "$build/autopkgtest-$suite.tar" "$suite" --variant=buildd ||
  fail "a $suite tarball"
# The unshare backend writes the tarball's path into a shell line as it stands: it is given one
# without blanks or quotes, a link in the scratch folder, whose path the test makes; the packages
# too, for the same reason.
case $work in *[!A-Za-z0-9/._-]*) fail "a scratch path without blanks or quotes: $work" ;; esac
tarball=$work/testbed.tar
ln -s "$build/autopkgtest-$suite.tar" "$tarball"
mkdir "$work/packages"
cp "$packages"/* "$work/packages/"
dsc=$(ls "$work/packages"/*.dsc)
deb=$(ls "$work/packages"/pelmirad_*.deb)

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
  echo "the testbed built the same bytes as the source package test: $(basename "$deb")"
else
  echo "the testbed built other bytes than the source package test: its tests run on that package too"
  run "the source package test's package" "$deb" "$dsc"
fi
finish
