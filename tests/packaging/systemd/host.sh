# shellcheck shell=bash
# Sourced by the tests that boot Debian under a real systemd in a container (systemd-nspawn
# --private-network: nothing but lo). It gives them:
# - systemd_tree SUITE: the release's tree, $build/systemd-tree-SUITE, made once per build folder,
#   and its tarball for piuparts;
# - a run folder, $tree (a copy of a tree) and $work, and a gpg home of their own, all removed on
#   every way out (KEEP=1 keeps them);
# - new_key NAME, next_release DEB SUFFIX OUT and repository NAME KEY DEBS...: the packages as
#   the release's own script (tools/apt_repository.sh) publishes them, in $work/www;
# - test_payload LINBPQ AX25_AIR HTTP_FILES SCRIPT...: the node, the tools and the scripts in the
#   tree's /test, and the unit that runs the first script when the container boots;
# - boot ACTION: boots the tree until its systemd ends, the container's exit status in $booted.
# Every check in it fails the test where the machine cannot run it: the tests never skip.
# usage: . host.sh BUILD_DIR   (after set -euo pipefail)
build=$(cd "$1" && pwd)
host_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packaging_dir=$(cd "$host_dir/.." && pwd)
failed_setup() {
  echo "FAIL: $*"
  exit 1
}
[ "$(id -u)" = 0 ] || failed_setup "not root: systemd-nspawn boots a container only as root"
command -v systemd-nspawn >/dev/null || failed_setup "no systemd-nspawn (package systemd-container)"
command -v apt-ftparchive >/dev/null || failed_setup "no apt-ftparchive (package apt-utils) for the repositories"
command -v gpg >/dev/null || failed_setup "no gpg to sign the repositories"

# systemd_tree SUITE: only what the unit needs; the node brings its own libraries (test_payload).
systemd_tree() {
  base=$build/systemd-tree-$1
  "$packaging_dir/../support/debian_tree.sh" "$base" "$1" --variant=minbase \
    --include=systemd,systemd-sysv,dbus,iproute2 || exit 1
  exec 8>"$base.tgz.lock"
  flock 8
  [ -f "$base.tgz" ] || tar -C "$base" -czf "$base.tgz" .
  flock -u 8
}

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
  if [ -n "${KEEP:-}" ]; then
    echo "kept $tree $work" >&2
    return
  fi
  rm -rf "$tree" "$work" "$GNUPGHOME" ${cleanup_also[@]+"${cleanup_also[@]}"}
}
cleanup_also=()
trap cleanup EXIT
trap 'exit 130' INT TERM

new_key() { # NAME: prints the new key's fingerprint
  gpg --batch --quiet --passphrase '' --quick-gen-key "$1 <test@pelmirad.invalid>" ed25519 sign never 2>/dev/null
  gpg --batch --with-colons --list-keys "$1" | awk -F: '/^fpr/ { print $10; exit }'
}
next_release() { # DEB SUFFIX OUT: DEB again, its version ending in SUFFIX
  rm -rf "$work/unpacked"
  dpkg-deb -R "$1" "$work/unpacked"
  sed -i "s/^Version: .*/&$2/" "$work/unpacked/DEBIAN/control"
  dpkg-deb -b --root-owner-group "$work/unpacked" "$3" >/dev/null
}
# Each repository dated a minute ago: apt refuses one from the future.
export SOURCE_DATE_EPOCH=$(($(date +%s) - 60))
repository() { # NAME KEY DEBS...: a repository as the release makes one, in the container's web root
  local name=$1 signer=$2
  shift 2
  mkdir -p "$work/www/$name"
  cp "$@" "$work/www/$name/"
  "$packaging_dir/../../tools/apt_repository.sh" "$work/www/$name" "$signer" >"$work/repository.log" 2>&1 ||
    { cat "$work/repository.log"; failed_setup "the repository $name"; }
}

# test_payload LINBPQ AX25_AIR HTTP_FILES SCRIPT...: the node with the libraries it was linked
# with here (each release names and versions them its own way), the tools, the repositories and
# the scripts; the first script runs as the test's unit, which writes /test/result.log.
test_payload() {
  local linbpq=$1 air=$2 http_files=$3
  shift 3
  [ -x "$linbpq" ] || failed_setup "the node was not built: $linbpq"
  mkdir -p "$tree/test/lib"
  cp "$linbpq" "$air" "$@" "$tree/test/"
  cp "$http_files" "$tree/test/http-files"
  # The node's own libraries, not the C library's nor theirs, which the release has.
  readelf -d "$linbpq" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | grep -v -x -e 'libc\.so\..*' -e 'libm\.so\..*' |
    while read -r library; do
      cp -L "$(ldd "$linbpq" | awk -v name="$library" '$1 == name { print $3 }')" "$tree/test/lib/"
    done
  [ -d "$work/www" ] && cp -a "$work/www" "$tree/test/www"
  sed -e "s|/test/inside.sh|/test/$(basename "$1")|" -e 's/@ACTION@/exit/' -e 's/@TIMEOUT@/900/' \
    "$host_dir/pelmirad-test.service.in" >"$tree/etc/systemd/system/pelmirad-test.service"
  mkdir -p "$tree/etc/systemd/system/multi-user.target.wants"
  ln -sfn ../pelmirad-test.service "$tree/etc/systemd/system/multi-user.target.wants/"
}

# boot ACTION: the unit's end ends the container (exit) or restarts it (reboot), as the unit's
# SuccessAction says; nspawn splits the cgroup it starts in: it gets one of its own in each
# writable hierarchy. The container and its cgroups are named after the run's own folder, unique
# on the machine. $booted is nspawn's status: 133 where the container rebooted.
boot() {
  local name=pelmirad-test-${tree##*.}
  booted=0
  sed -i "s/^\(SuccessAction\)=.*/\1=$1/" "$tree/etc/systemd/system/pelmirad-test.service"
  (
    for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified; do
      if [ -w "$hierarchy" ] && mkdir -p "$hierarchy/$name" 2>/dev/null; then
        echo "$BASHPID" >"$hierarchy/$name/cgroup.procs"
      fi
    done
    exec timeout 900 systemd-nspawn --quiet --directory="$tree" --boot --private-network \
      --register=no --keep-unit --machine="$name"
  ) >>"$work/boot.log" 2>&1 || booted=$?
  for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified; do
    if [ -d "$hierarchy/$name" ]; then cgroups+=("$hierarchy/$name"); fi
  done
}

# passed: the unit's result, shown; true where its last line is PASS.
passed() {
  cat "$tree/test/result.log" 2>/dev/null || true
  [ "$(tail -n 1 "$tree/test/result.log" 2>/dev/null)" = PASS ]
}

# piuparts_run NAME PASSED ARGUMENTS...: Debian's own package test on the tree's tarball; PASSED
# is the line piuparts must give. Its local repositories are at a path of the test's own making,
# which piuparts writes into its chroot's apt sources as it stands.
piuparts_run() {
  local name=$1 passed=$2
  shift 2
  command -v piuparts >/dev/null || failed_setup "no piuparts"
  # trixie's debconf keeps a folder of its own after any install, which this machine's piuparts,
  # older than trixie, does not know to ignore.
  if timeout 900 piuparts --basetgz="$base.tgz" --ignore=/var/cache/debconf/tmp.ci/ "$@" \
    >"$work/piuparts.log" 2>&1 &&
    grep -q "PASS: $passed" "$work/piuparts.log"; then
    echo "ok piuparts: $name: $passed"
  else
    grep -E -A 8 'FAIL|ERROR' "$work/piuparts.log" | tail -n 40
    echo "FAIL: piuparts: $name"
    exit 1
  fi
}
# local_repository DEBS...: $repo, a repository of the packages for piuparts, at a path without
# blanks or quotes.
local_repository() {
  repo=$(mktemp -d /tmp/pelmirad-piuparts.XXXXXX)
  cleanup_also+=("$repo")
  cp "$@" "$repo/"
  (cd "$repo" && dpkg-scanpackages . >Packages 2>/dev/null)
}
