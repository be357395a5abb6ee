#!/usr/bin/env bash
# The package under a real systemd: boots Debian bookworm in a container with nothing but lo
# (systemd-nspawn --private-network), with the real node beside it, and runs tests/systemd/
# inside.sh there as a unit whose end ends the container; then Debian's piuparts on the same
# tree. The tree is made once per build folder. Skipped, with the reason, where no container can
# be booted.
# The package reaches the container as a sysop's board gets it: from apt repositories made by
# the release's own script (tools/apt_repository.sh), signed with a key made for the run, and
# served over HTTP on the container's loopback: this build, then the next release, and one signed
# by another key, which apt must refuse.
# usage: systemd_test.sh BUILD_DIR LINBPQ AX25_AIR HTTP_FILES [DEB]
#   DEB: the package to test (default: the build's own, as Package.Build made it)
set -euo pipefail
build=$(cd "$1" && pwd) linbpq=$2 air=$3 http_files=$4 deb=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  echo "SKIPPED: $*"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "not root: systemd-nspawn boots a container only as root"
command -v systemd-nspawn >/dev/null || skip "no systemd-nspawn (package systemd-container)"
command -v mmdebstrap >/dev/null || skip "no mmdebstrap"
command -v apt-ftparchive >/dev/null || skip "no apt-ftparchive (package apt-utils) for the repositories"
command -v gpg >/dev/null || skip "no gpg to sign the repositories"
[ -x "$linbpq" ] || skip "the node was not built: $linbpq"

# The tree, made by one test at a time: each package's test may run at once.
base=$build/systemd-tree
exec 9>"$base.lock"
flock 9
if [ ! -f "$base.stamp" ]; then
  rm -rf "$base"
  # From the apt sources this machine is set up with, and only what the unit and the node need.
  # A machine with apt sources that cannot make it fails the test, never skips it.
  if ! "$here/../support/without_inherited_fds.sh" mmdebstrap --variant=minbase \
    --include=systemd,systemd-sysv,dbus,iproute2,libconfig9,libpcap0.8,libminiupnpc17,zlib1g \
    bookworm "$base" >"$build/systemd-tree.log" 2>&1; then
    tail -n 5 "$build/systemd-tree.log"
    [ -n "$(apt-get indextargets 2>/dev/null)" ] || skip "no bookworm tree: this machine has no apt sources"
    echo "FAIL: no bookworm tree could be made: see $build/systemd-tree.log"
    exit 1
  fi
  touch "$base.stamp"
fi
[ -f "$base.tgz" ] || tar -C "$base" -czf "$base.tgz" .
flock -u 9

if [ -z "$deb" ]; then
  version=$(dpkg-parsechangelog -l "$here/../../debian/changelog" -S Version)
  deb=$(ls "$build"/pelmirad_"${version}"_*.deb)
fi
[ -f "$deb" ] || { echo "FAIL: no package $deb"; exit 1; }
echo "the package: $deb"

tree=$(mktemp -d "$build/systemd-run.XXXXXX")
work=$(mktemp -d "$build/systemd-work.XXXXXX")
# A short path: gpg-agent's socket lives in it.
export GNUPGHOME
GNUPGHOME=$(mktemp -d /tmp/pelmirad-gpg.XXXXXX)
cgroups=()
cleanup() {
  local cgroup
  for cgroup in "${cgroups[@]+"${cgroups[@]}"}"; do
    find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null || true
  done
  gpgconf --kill all 2>/dev/null || true
  rm -rf "$tree" "$work" "$GNUPGHOME"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# next_release VERSION_SUFFIX: this build again, with a higher version.
next_release() {
  rm -rf "$work/unpacked"
  dpkg-deb -R "$deb" "$work/unpacked"
  sed -i "s/^Version: .*/&$1/" "$work/unpacked/DEBIAN/control"
  dpkg-deb -b --root-owner-group "$work/unpacked" "$work/next$1.deb" >/dev/null
}
next_release -1
next_release -2
# The project's key, and another that is not.
new_key() { # NAME: prints the new key's fingerprint
  gpg --batch --quiet --passphrase '' --quick-gen-key "$1 <test@pelmirad.invalid>" ed25519 sign never 2>/dev/null
  gpg --batch --with-colons --list-keys "$1" | awk -F: '/^fpr/ { print $10; exit }'
}
key=$(new_key "pelmirad test archive")
other_key=$(new_key "someone else")
# Each repository dated a minute ago: apt refuses one from the future.
export SOURCE_DATE_EPOCH=$(($(date +%s) - 60))
repository() { # NAME KEY DEBS...: a repository as the release makes one, in the container's web root
  local name=$1 signer=$2
  shift 2
  mkdir -p "$work/www/$name"
  cp "$@" "$work/www/$name/"
  "$here/../../tools/apt_repository.sh" "$work/www/$name" "$signer" >"$work/repository.log" 2>&1 ||
    { cat "$work/repository.log"; echo "FAIL: the repository $name"; exit 1; }
}
repository first "$key" "$deb"
repository next "$key" "$work/next-1.deb"
repository forged "$other_key" "$work/next-2.deb"
cp -a "$base/." "$tree/"
mkdir "$tree/test"
cp "$deb" "$tree/test/pelmirad.deb"
cp -a "$work/www" "$tree/test/www"
cp "$linbpq" "$air" "$here/systemd/inside.sh" "$tree/test/"
cp "$http_files" "$tree/test/http-files"
sed -e 's/@ACTION@/exit/' -e 's/@TIMEOUT@/600/' "$here/systemd/pelmirad-test.service.in" \
  >"$tree/etc/systemd/system/pelmirad-test.service"
mkdir -p "$tree/etc/systemd/system/multi-user.target.wants"
ln -s ../pelmirad-test.service "$tree/etc/systemd/system/multi-user.target.wants/"

# nspawn splits the cgroup it starts in: it gets one of its own in each writable hierarchy.
# The container and its cgroups are named after the run's own folder, unique on the machine.
name=pelmirad-test-${tree##*.}
status=0
(
  for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified; do
    if [ -w "$hierarchy" ] && mkdir "$hierarchy/$name" 2>/dev/null; then
      echo "$BASHPID" >"$hierarchy/$name/cgroup.procs"
    fi
  done
  exec timeout 900 systemd-nspawn --quiet --directory="$tree" --boot --private-network \
    --register=no --keep-unit --machine="$name"
) >"$work/boot.log" 2>&1 || status=$?
for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified; do
  [ -d "$hierarchy/$name" ] && cgroups+=("$hierarchy/$name")
done
cat "$tree/test/result.log" 2>/dev/null || true
if [ "$(tail -n 1 "$tree/test/result.log" 2>/dev/null)" != PASS ]; then
  tail -n 30 "$work/boot.log"
  echo "FAIL: the checks in the container did not pass (container status $status)"
  exit 1
fi

# Debian's own package test, on the same base, which already has systemd: install and purge,
# purge after a reinstall, and the upgrade from this build, in a local repository, to the next.
command -v piuparts >/dev/null || skip "no piuparts: the package ran under systemd, but Debian's package test did not run"
mkdir "$work/repo"
cp "$deb" "$work/repo/"
(cd "$work/repo" && dpkg-scanpackages . >Packages 2>/dev/null)
piuparts_run() { # NAME PASSED ARGUMENTS...: PASSED is the line piuparts must give
  local name=$1 passed=$2
  shift 2
  if timeout 600 piuparts --basetgz="$base.tgz" -d bookworm "$@" >"$work/piuparts.log" 2>&1 &&
    grep -q "PASS: $passed" "$work/piuparts.log"; then
    echo "ok piuparts: $name: $passed"
  else
    grep -E 'FAIL|ERROR' "$work/piuparts.log" | tail -n 20
    echo "FAIL: piuparts: $name"
    exit 1
  fi
}
piuparts_run "install and purge" "Installation and purging test." --no-upgrade-test "$deb"
piuparts_run "install, remove, install" "Installation and purging test." --no-upgrade-test \
  --install-remove-install "$deb"
piuparts_run "upgrade to the next release" "Installation, upgrade and purging tests." \
  --bindmount="$work/repo" \
  --extra-repo="deb [trusted=yes] file://$work/repo ./" "$work/next-1.deb"
