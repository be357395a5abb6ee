#!/usr/bin/env bash
# Makes a Debian tree with mmdebstrap, once per build folder and by one test at a time: a folder,
# or a tarball where OUT ends in .tar. From this machine's apt sources where they hold SUITE,
# else from deb.debian.org, as mmdebstrap chooses. A tree that cannot be made fails the test that
# needs it, with the end of mmdebstrap's log: the tests of a release never skip.
# usage: debian_tree.sh OUT SUITE MMDEBSTRAP_OPTIONS...
set -euo pipefail
out=$1 suite=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
command -v mmdebstrap >/dev/null || { echo "FAIL: no mmdebstrap to make the $suite tree"; exit 1; }
exec 9>"$out.lock"
flock 9
[ -f "$out.stamp" ] && exit 0
rm -rf "$out"
# mmdebstrap's own descriptors only (without_inherited_fds.sh says why).
if ! "$here/without_inherited_fds.sh" mmdebstrap "$@" "$suite" "$out" >"$out.log" 2>&1; then
  tail -n 5 "$out.log"
  echo "FAIL: no $suite tree could be made: see $out.log"
  exit 1
fi
touch "$out.stamp"
