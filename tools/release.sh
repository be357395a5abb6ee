#!/usr/bin/env bash
# Builds a release into dist/: the Debian packages for amd64, armhf, armel and arm64, their stripped
# executables, the source tarball and the Debian source package made from it, with SHA256SUMS; the folder is a flat apt repository too
# (tools/apt_repository.sh), signed with the releaser's key where one is named. The same commit
# gives the same bytes wherever and whenever it is built: every time stamp is SOURCE_DATE_EPOCH,
# which comes from the last commit, or from debian/changelog in a source tree without
# git. Only the signatures, InRelease and Release.gpg, differ from run to run; SHA256SUMS leaves
# them out, and gpgv checks them against Release, which it holds.
# usage: tools/release.sh [--sign KEY] [DIST_DIR]   (default dist/; compare two with
#   tools/compare_releases.sh). KEY is a key's fingerprint in the releaser's own gpg; without
#   --sign, PELMIRAD_SIGNING_KEY; without either, the repository is unsigned.
set -euo pipefail
signing_key=${PELMIRAD_SIGNING_KEY:-}
if [ "${1:-}" = --sign ]; then
  [ $# -ge 2 ] || { echo "usage: release.sh [--sign KEY] [DIST_DIR]" >&2; exit 2; }
  signing_key=$2
  shift 2
fi
cd "$(dirname "$0")/.."
. tools/processes.sh
source_dir=$PWD
dist=${1:-$source_dir/dist}
# The folder is emptied first: never one that holds anything but an earlier release.
if [ -d "$dist" ] && [ -n "$(ls -A "$dist")" ] && [ ! -f "$dist/SHA256SUMS" ]; then
  echo "release.sh: $dist holds files but no SHA256SUMS; name an empty folder or an earlier release" >&2
  exit 2
fi
tools/deps.sh cmake make g++ g++-arm-linux-gnueabi g++-aarch64-linux-gnu dpkg-dev gzip apt-utils
[ -z "$signing_key" ] || command -v gpg >/dev/null || tools/deps.sh gpg

# The version is debian/changelog's newest: the upstream part names the tarball, the whole the
# packages.
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
version=${package_version%-*}
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  commit=$(git -C "$source_dir" rev-parse HEAD)
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
  if [ -n "$(git -C "$source_dir" status --porcelain)" ]; then
    echo "release.sh: the work tree has changes that are not committed; the release is of $commit" >&2
  fi
else
  commit=$(cat COMMIT 2>/dev/null || echo unknown)
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# Neither the locale, the time zone nor the umask of the build machine may show.
export LC_ALL=C TZ=UTC
umask 022

make_scratch release
rm -rf "$dist"
mkdir -p "$dist"

# The source tarball and the source package, made as the suite's test makes them.
tools/source_package.sh "$scratch" >"$scratch/source.log" 2>&1 ||
  { cat "$scratch/source.log"; echo "release.sh: the source package failed" >&2; exit 1; }
tree=$scratch/pelmirad-$version
cp "$scratch/pelmirad-$version.tar.gz" "$scratch/pelmirad_$version.orig.tar.gz" \
  "$scratch/pelmirad_$package_version.dsc" "$scratch/pelmirad_$package_version.debian.tar.xz" \
  "$dist/"

# Each architecture from the tarball's own tree, so that what is built is what is shipped.
build_one() { # ARCH CONFIGURE-ARGS...
  local arch=$1
  shift
  local out=$scratch/build-$arch log=$scratch/$arch.log
  echo "building $arch"
  run_group cmake -S "$tree" -B "$out" -DPELMIRAD_TESTS=OFF "$@" >"$log" 2>&1 &&
    run_group cmake --build "$out" -j "$(nproc)" --target package >>"$log" 2>&1 ||
    { cat "$log"; echo "release.sh: the $arch build failed" >&2; return 1; }
  ship "$out" "$arch"
  if [ "$arch" = armhf ]; then
    # The armel package for Debian's own Pi images: the same build, the same files.
    run_group cmake --build "$out" --target package-armel >>"$log" 2>&1 ||
      { cat "$log"; echo "release.sh: the armel package failed" >&2; return 1; }
    ship "$out" armel
  fi
}
ship() { # BUILD-FOLDER ARCH: the package into dist/, and its stripped executables beside it
  cp "$1/pelmirad_${package_version}_$2.deb" "$dist/"
  mkdir -p "$dist/$2"
  for program in pelmirad pelmirad-check; do
    # The package's own, stripped as CPack strips it.
    dpkg-deb --fsys-tarfile "$1/pelmirad_${package_version}_$2.deb" |
      tar -x -O "./usr/bin/$program" >"$dist/$2/$program"
    chmod 0755 "$dist/$2/$program"
  done
}
build_one amd64 -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_one armhf -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/armhf-static-toolchain.cmake"
build_one arm64 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/arm64-toolchain.cmake"

tools/apt_repository.sh "$dist" "$signing_key"
(cd "$dist" && find . -type f ! -name SHA256SUMS ! -name InRelease ! -name Release.gpg |
  sed 's|^\./||' | sort | xargs sha256sum >SHA256SUMS)
echo "pelmirad $version from commit $commit, SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')):"
cat "$dist/SHA256SUMS"
