#!/usr/bin/env bash
# Makes the source tarball and the Debian source package from this tree, the one way both are
# made: for the release (tools/release.sh) and for the suite's test of the source package. Into
# OUT_DIR it writes pelmirad-VERSION.tar.gz (the files sorted, owned by root, dated at
# SOURCE_DATE_EPOCH, compressed without a name or time of its own), the same bytes as
# pelmirad_VERSION.orig.tar.gz, the source package that dpkg-source makes of it and the tree's
# debian/, and the unpacked tree pelmirad-VERSION, from which the packages are built.
# The tree is the last commit's files, with COMMIT naming it; with --work-tree, the files of the
# work tree as a clone has them, uncommitted changes included (what the suite tests). Outside git,
# the folder's files. SOURCE_DATE_EPOCH, where it is not set, is the last commit's time, or
# debian/changelog's outside git.
# usage: tools/source_package.sh [--work-tree] OUT_DIR
set -euo pipefail
work_tree=false
if [ "${1:-}" = --work-tree ]; then
  work_tree=true
  shift
fi
[ $# -eq 1 ] || { echo "usage: source_package.sh [--work-tree] OUT_DIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
version=${package_version%-*}
in_git=false
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ -e .git ] && in_git=true
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if $in_git; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  else
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
  fi
fi
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC
umask 022

tree=$out/pelmirad-$version
rm -rf "$tree"
mkdir "$tree"
if $in_git && ! $work_tree; then
  git archive --format=tar HEAD | tar -x -C "$tree"
  git rev-parse HEAD >"$tree/COMMIT"
elif $in_git; then
  git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar -c --null -T - -f - | tar -x -C "$tree"
else
  tar -c --exclude='./build*' --exclude=./dist --exclude=./.git . | tar -x -C "$tree"
fi
tar -c -C "$out" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime --owner=0 --group=0 \
  --numeric-owner --format=gnu "pelmirad-$version" | gzip -9n >"$out/pelmirad-$version.tar.gz"

# The source tarball, byte for byte, is the upstream tarball, and the tree's debian/ the Debian
# part. dpkg-source dates and sorts what it packs by SOURCE_DATE_EPOCH.
cp "$out/pelmirad-$version.tar.gz" "$out/pelmirad_$version.orig.tar.gz"
(cd "$out" && dpkg-source --build "pelmirad-$version") >"$out/source.log" 2>&1 ||
  { cat "$out/source.log"; echo "source_package.sh: dpkg-source failed" >&2; exit 1; }
