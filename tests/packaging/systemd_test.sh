#!/usr/bin/env bash
# The package under a real systemd: boots a Debian release in a container with nothing but lo
# (systemd-nspawn --private-network), with the real node beside it, and runs tests/systemd/
# inside.sh there as a unit whose end ends the container; then Debian's piuparts on the same
# tree. The tree is made once per build folder; a machine that cannot make it or boot it fails
# the test.
# The package reaches the container as a sysop's board gets it: from apt repositories made by
# the release's own script (tools/apt_repository.sh), signed with a key made for the run, and
# served over HTTP on the container's loopback: this build, then the next release, and one signed
# by another key, which apt must refuse.
# usage: systemd_test.sh BUILD_DIR SUITE LINBPQ AX25_AIR HTTP_FILES [DEB]
#   DEB: the package to test (default: the build's own, as Package.Build made it)
set -euo pipefail
suite=$2 linbpq=$3 air=$4 http_files=$5 deb=${6:-}
. "$(dirname "$0")/systemd/host.sh" "$1"
systemd_tree "$suite"

if [ -z "$deb" ]; then
  version=$(dpkg-parsechangelog -l "$packaging_dir/../../debian/changelog" -S Version)
  deb=$(ls "$build"/pelmirad_"${version}"_*.deb)
fi
[ -f "$deb" ] || failed_setup "no package $deb"
echo "the package: $deb, on $suite"

next_release "$deb" -1 "$work/next-1.deb"
next_release "$deb" -2 "$work/next-2.deb"
# The project's key, and another that is not.
key=$(new_key "pelmirad test archive")
other_key=$(new_key "someone else")
repository first "$key" "$deb"
repository next "$key" "$work/next-1.deb"
repository forged "$other_key" "$work/next-2.deb"
cp -a "$base/." "$tree/"
test_payload "$linbpq" "$air" "$http_files" "$host_dir/inside.sh" "$host_dir/inside_lib.sh"
cp "$deb" "$tree/test/pelmirad.deb"

boot exit
if ! passed; then
  tail -n 30 "$work/boot.log"
  echo "FAIL: the checks in the container did not pass (container status $booted)"
  exit 1
fi

# Debian's own package test, on the same base, which already has systemd: install and purge,
# purge after a reinstall, and the upgrade from this build, in a local repository, to the next.
local_repository "$deb"
piuparts_run "install and purge" "Installation and purging test." -d "$suite" --no-upgrade-test "$deb"
piuparts_run "install, remove, install" "Installation and purging test." -d "$suite" \
  --no-upgrade-test --install-remove-install "$deb"
piuparts_run "upgrade to the next release" "Installation, upgrade and purging tests." \
  -d "$suite" --bindmount="$repo" --extra-repo="deb [trusted=yes] file://$repo ./" "$work/next-1.deb"
