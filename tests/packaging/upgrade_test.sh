#!/usr/bin/env bash
# The upgrade a sysop makes, from bookworm to trixie, under a real systemd in a container with
# nothing but lo, beside the real node: bookworm's Debian build installed from the project's
# signed repository, the service and two instances enabled and beaconing, the settings edited;
# then apt full-upgrade to trixie as Debian's release notes tell it, with the project's repository
# switched to its trixie build, and a reboot of the container (systemd/upgrade_inside.sh
# runs on both boots). Then piuparts' own upgrade test between the two releases.
# The container has no network: Debian's trixie packages that the upgrade takes, as apt in the
# bookworm tree resolves them, are fetched here once per build folder and served on its loopback
# as a signed archive of their own.
# usage: upgrade_test.sh BUILD_DIR LINBPQ AX25_AIR HTTP_FILES BOOKWORM_DEB TRIXIE_DEB
set -euo pipefail
linbpq=$2 air=$3 http_files=$4 old_deb=$5 new_deb=$6
. "$(dirname "$0")/systemd/host.sh" "$1"
for deb in "$old_deb" "$new_deb"; do [ -f "$deb" ] || failed_setup "no package $deb"; done
systemd_tree bookworm

# Debian's trixie packages for the upgrade of this tree.
archive=$build/upgrade-archive-trixie
exec 7>"$archive.lock"
flock 7
if [ ! -f "$archive.stamp" ]; then
  rm -rf "$archive" "$archive.tree"
  cp -a "$base" "$archive.tree"
  cp /etc/resolv.conf "$archive.tree/etc/resolv.conf"
  cat >"$archive.tree/etc/apt/sources.list" <<'SOURCES'
deb http://deb.debian.org/debian trixie main
deb http://deb.debian.org/debian trixie-updates main
deb http://security.debian.org/debian-security trixie-security main
SOURCES
  rm -f "$archive.tree"/etc/apt/sources.list.d/*
  mount -t proc proc "$archive.tree/proc"
  mount --bind /dev "$archive.tree/dev"
  status=0
  chroot "$archive.tree" sh -c 'apt-get update && apt-get full-upgrade --download-only -y' \
    </dev/null >"$archive.log" 2>&1 || status=$?
  umount "$archive.tree/dev" "$archive.tree/proc"
  [ "$status" = 0 ] || { tail -n 20 "$archive.log"; failed_setup "trixie's packages for the upgrade: see $archive.log"; }
  mkdir "$archive"
  mv "$archive.tree"/var/cache/apt/archives/*.deb "$archive/"
  rm -rf "$archive.tree"
  touch "$archive.stamp"
fi
flock -u 7
echo "the upgrade takes $(ls "$archive" | wc -l) of Debian's trixie packages"

# The project's repository for each release, and Debian's archive: each signed by its own key.
key=$(new_key "pelmirad test archive")
debian_key=$(new_key "debian archive copy")
next_release "$new_deb" +deb13u1 "$work/trixie.deb"
repository pelmirad/bookworm "$key" "$old_deb"
repository pelmirad/trixie "$key" "$work/trixie.deb"
repository debian-trixie "$debian_key" "$archive"/*.deb
# The release's script names the key it writes after the project; this one is the archive's.
mv "$work/www/debian-trixie/pelmirad-archive-keyring.gpg" "$work/debian-archive.gpg"

cp -a "$base/." "$tree/"
test_payload "$linbpq" "$air" "$http_files" "$host_dir/upgrade_inside.sh" "$host_dir/inside_lib.sh"
cp "$work/debian-archive.gpg" "$tree/test/"
dpkg-deb -f "$work/trixie.deb" Version >"$tree/test/new-version"
# Both boots' checks in one log.
sed -i 's|=file:/test/result.log|=append:/test/result.log|' "$tree/etc/systemd/system/pelmirad-test.service"

# Both boots: the first ends with the upgrade and a reboot, the second with the checks on trixie.
boot reboot
if [ "$booted" != 133 ] || [ ! -f "$tree/test/upgraded" ]; then
  passed || true
  tail -n 30 "$work/boot.log"
  echo "FAIL: bookworm's boot did not end in the upgrade and a reboot (container status $booted)"
  exit 1
fi
boot exit
if ! passed; then
  tail -n 30 "$work/boot.log"
  echo "FAIL: the checks in the container did not pass (container status $booted)"
  exit 1
fi

# piuparts: bookworm's package installed with apt from its repository, the system upgraded to
# trixie, then trixie's package over it, against a trixie system that never had it.
local_repository "$old_deb"
piuparts_run "bookworm's package through the upgrade to trixie" \
  "Upgrading between Debian distributions." -d bookworm -d trixie --bindmount="$repo" \
  --extra-repo="deb [trusted=yes] file://$repo ./" "$work/trixie.deb"
