#!/usr/bin/env bash
# The same commit builds to the same release: tools/release.sh run twice, one run after the other,
# from two copies of the source in folders with different paths (one with a blank and a quote),
# under different umasks, time zones and locales, gives the same SHA256SUMS, which covers the
# packages, the tarball and the apt repository's index files; the repository's signatures, made
# with a key of the test's own, differ, and each verifies. The comparison names the member that
# differs, which is shown once on a release changed on purpose.
# usage: release_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
. "$(dirname "$0")/../support/lib.sh" release-test

# copy_source DIR: the committed tree with its history, or the whole tree of a source tarball.
copy_source() {
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git clone -q "$source_dir" "$1"
  else
    mkdir "$1"
    tar -c -C "$source_dir" --exclude='./build*' --exclude=./dist . | tar -x -C "$1"
  fi
}
# The releaser's key, in a gpg of the test's own, whose agent stops with the test.
export GNUPGHOME=$work/gnupg
mkdir -m 0700 "$GNUPGHOME"
trap 'gpgconf --kill all 2>/dev/null || true; stop_started' EXIT
gpg --batch --quiet --passphrase '' --quick-gen-key 'pelmirad release test <test@pelmirad.invalid>' \
  ed25519 sign never 2>/dev/null
key=$(gpg --batch --with-colons --list-keys | awk -F: '/^fpr/ { print $10; exit }')
first=$work/first
second="$work/second copy's"
copy_source "$first"
copy_source "$second"

(umask 022 && TZ=UTC LC_ALL=C.UTF-8 bash "$first/tools/release.sh" --sign "$key" "$work/dist-first") \
  >"$work/first.log" 2>&1 || { cat "$work/first.log"; fail "the first release"; }
ok "the first release"
(umask 077 && TZ=Pacific/Chatham LANG=C LC_ALL='' PELMIRAD_SIGNING_KEY=$key \
  bash "$second/tools/release.sh" "$work/dist second") \
  >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "the second release"; }
ok "the second release"

version=$(dpkg-parsechangelog -l "$first/debian/changelog" -S Version)
upstream=${version%-*}
for file in "pelmirad-$upstream.tar.gz" pelmirad_"$version"_{amd64,armhf,armel,arm64}.deb \
  {amd64,armhf,armel,arm64}/pelmirad{,-check} "pelmirad_$upstream.orig.tar.gz" \
  "pelmirad_$version.dsc" "pelmirad_$version.debian.tar.xz" Sources; do
  check "the release has $file" grep -q "  $file\$" "$work/dist-first/SHA256SUMS"
done
check "SHA256SUMS holds" sh -c 'cd "$0" && sha256sum --quiet -c SHA256SUMS' "$work/dist-first"
check "the source package's upstream tarball is the source tarball" \
  cmp "$work/dist-first/pelmirad-$upstream.tar.gz" "$work/dist-first/pelmirad_$upstream.orig.tar.gz"
check "the source package unpacks, its checksums good" \
  dpkg-source --require-strong-checksums -x "$work/dist-first/pelmirad_$version.dsc" "$work/source"
check "the unpacked source package is the tree of the commit (quilt's .pc aside)" \
  diff -r -x .git -x .pc -x COMMIT "$work/source" "$first"

# The release is a signed apt repository of its four packages, dated at the commit.
for file in Packages Packages.gz Release pelmirad-archive-keyring.gpg; do
  check "the release has the repository's $file" grep -q "  $file\$" "$work/dist-first/SHA256SUMS"
done
for arch in amd64 armhf armel arm64; do
  check "Packages lists the $arch package" \
    grep -qx "Filename: ./pelmirad_${version}_$arch.deb" "$work/dist-first/Packages"
done
for file in InRelease Release.gpg; do
  check_not "SHA256SUMS leaves out $file, which differs on every run" \
    grep -q "  $file\$" "$work/dist-first/SHA256SUMS"
done
check "InRelease is Release, signed with the releaser's key" sh -c \
  'gpgv --keyring "$0/pelmirad-archive-keyring.gpg" --output - "$0/InRelease" | cmp -s - "$0/Release"' \
  "$work/dist-first"
check "Release.gpg signs Release" \
  gpgv --keyring "$work/dist-first/pelmirad-archive-keyring.gpg" "$work/dist-first/Release.gpg" \
  "$work/dist-first/Release"

# Without a key the repository is made all the same, unsigned, and the script says so plainly.
mkdir "$work/unsigned"
cp "$work/dist-first/pelmirad_${version}_amd64.deb" "$work/unsigned/"
env -u PELMIRAD_SIGNING_KEY "$source_dir/tools/apt_repository.sh" "$work/unsigned" >"$work/unsigned.log" 2>&1
check "an unsigned repository is said to be unsigned" grep -q "UNSIGNED" "$work/unsigned.log"
check "and has its index files but no signature" \
  sh -c '[ -f "$0/Release" ] && [ -f "$0/Packages" ] && [ ! -e "$0/InRelease" ] && [ ! -e "$0/Release.gpg" ]' \
  "$work/unsigned"

# Where it came from: the commit and its time.
if [ -d "$first/.git" ]; then
  commit=$(git -C "$first" rev-parse HEAD) epoch=$(git -C "$first" log -1 --format=%ct)
  check "the release says it is of commit $commit at $epoch" \
    grep -q "from commit $commit, SOURCE_DATE_EPOCH $epoch " "$work/first.log"
  check "the repository's Release is dated at the commit" \
    grep -qx "Date: $(LC_ALL=C date -u -R -d "@$epoch")" "$work/dist-first/Release"
  shown_if_failed "$work/first.log"
fi

check "two builds of the same commit are the same" \
  "$source_dir/tools/compare_releases.sh" "$work/dist-first" "$work/dist second" >"$work/compare.log"
cat "$work/compare.log"
check "the comparison says the signatures are not compared" \
  grep -q "not compared, as signatures differ on every run: .*/InRelease" "$work/compare.log"

# A release with one byte changed in one file of the source tarball, and another package in place
# of the arm64 one: the comparison names both, down to the member.
changed=$work/changed
cp -a "$work/dist-first" "$changed"
cp "$changed/pelmirad_${version}_amd64.deb" "$changed/pelmirad_${version}_arm64.deb"
mkdir "$work/unpacked"
tar -x -z -f "$changed/pelmirad-$upstream.tar.gz" -C "$work/unpacked"
printf 'x' >>"$work/unpacked/pelmirad-$upstream/README.md"
tar -c -C "$work/unpacked" --sort=name --owner=0 --group=0 --numeric-owner "pelmirad-$upstream" |
  gzip -9n >"$changed/pelmirad-$upstream.tar.gz"
(cd "$changed" && find . -type f ! -name SHA256SUMS ! -name InRelease ! -name Release.gpg |
  sed 's|^\./||' | sort | xargs sha256sum >SHA256SUMS)
status=0
"$source_dir/tools/compare_releases.sh" "$work/dist-first" "$changed" >"$work/changed.log" || status=$?
check "a changed release compares with status 1 (it did $status)" [ "$status" -eq 1 ]
if ! command -v diffoscope >/dev/null; then
  for member in "pelmirad-$upstream.tar.gz/pelmirad-$upstream/README.md" \
    "pelmirad_${version}_arm64.deb/data.tar.gz/usr/bin/pelmirad"; do
    check "the comparison names $member" grep -qx "differs: $member" "$work/changed.log"
  done
fi
check_not "the comparison names no file that did not change" \
  grep -q "pelmirad_${version}_amd64.deb" "$work/changed.log"
shown_if_failed "$work/changed.log"
finish
