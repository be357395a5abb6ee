#!/usr/bin/env bash
# The Debian source package: made from the tree as the release makes it, built twice with
# dpkg-buildpackage at two paths into the same bytes, clean under lintian --pedantic, and holding
# what CPack's package of the same build holds: the same files with the same modes and owners, the
# same units, conffiles, dependencies and description, and the same maintainer scripts (debhelper's
# own comment lines aside, which name its version). The package it builds is left in
# BUILD_DIR/debian-package/ for the tests that install it.
# A build for another architecture is a cross build (dpkg-buildpackage -a), which needs that
# architecture's C library installed for dpkg-shlibdeps.
# usage: debian_test.sh SOURCE_DIR BUILD_DIR [ARCHITECTURE]   (default: the build machine's)
set -euo pipefail
source_dir=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
arch=${3:-$(dpkg --print-architecture)}
. "$(dirname "$0")/../support/lib.sh" debian-package
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; exit 0; }
done
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
upstream=${version%-*}
cpack_deb=$build/pelmirad_${version}_$arch.deb
[ -f "$cpack_deb" ] || fail "CPack's package $cpack_deb (Package.Build makes it)"
export LC_ALL=C TZ=UTC

# The tree as a clone has it, made into a source package as the release makes one.
check "the release's script makes the source package" \
  "$source_dir/tools/source_package.sh" --work-tree "$work/source"
shown_if_failed "$work/source/source.log"
dsc=$work/source/pelmirad_$version.dsc
[ -f "$dsc" ] || finish

cross=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  dpkg-query -W -f='${Status}' "libc6:$arch" 2>/dev/null | grep -q 'install ok installed' ||
    { echo "SKIPPED: no libc6:$arch, which dpkg-shlibdeps reads for a cross build"; exit 0; }
  cross=(-a"$arch" -Pcross,nocheck)
  export DEB_BUILD_OPTIONS=nocheck
fi
# build DIR: the binary package, built from the source package alone, unpacked in DIR.
build_in() {
  mkdir -p "$1"
  dpkg-source -x "$dsc" "$1/pelmirad-$upstream" >"$1.log" 2>&1 &&
    (cd "$1/pelmirad-$upstream" && dpkg-buildpackage -us -uc -b ${cross[@]+"${cross[@]}"}) >>"$1.log" 2>&1
}
check "dpkg-buildpackage builds it" build_in "$work/one"
shown_if_failed "$work/one.log"
check "dpkg-buildpackage builds it at another path" build_in "$work/another path/and deeper"
shown_if_failed "$work/another path/and deeper.log"
deb=$work/one/pelmirad_${version}_$arch.deb
[ -f "$deb" ] || finish
check "the two builds give the same bytes" \
  cmp "$deb" "$work/another path/and deeper/pelmirad_${version}_$arch.deb"

lintian --pedantic --display-info --fail-on error,warning "$dsc" "$work/one/pelmirad_${version}_$arch.changes" \
  >"$work/lintian.log" 2>&1 && lintian_status=0 || lintian_status=$?
check "lintian --pedantic: no error, no warning (status $lintian_status)" [ "$lintian_status" = 0 ]
cat "$work/lintian.log"

# What each package holds, beside the other's.
for name in cpack debhelper; do
  package=$cpack_deb
  [ "$name" = debhelper ] && package=$deb
  mkdir "$work/$name"
  dpkg-deb -R "$package" "$work/$name/root"
  dpkg-deb -c "$package" | awk '$6 != "./" { print $1, $2, $6 }' | sort >"$work/$name/files"
  for field in Package Version Architecture Section Priority Depends Description; do
    echo "$field: $(dpkg-deb -f "$package" "$field")"
  done >"$work/$name/fields"
  for script in postinst prerm postrm; do
    grep -Ev '^# (Automatically added by dh_|End automatically added section)' \
      "$work/$name/root/DEBIAN/$script" >"$work/$name/$script"
  done
done
check "the same files, modes and owners" diff -u "$work/cpack/files" "$work/debhelper/files"
check "the same control fields" diff -u "$work/cpack/fields" "$work/debhelper/fields"
for file in usr/lib/systemd/system/pelmirad.service usr/lib/systemd/system/pelmirad@.service \
  usr/lib/sysusers.d/pelmirad.conf etc/pelmirad/pelmirad.ini DEBIAN/conffiles; do
  check "the same $file" diff -u "$work/cpack/root/$file" "$work/debhelper/root/$file"
done
for script in postinst prerm postrm; do
  check "the same $script" diff -u "$work/cpack/$script" "$work/debhelper/$script"
done

rm -rf "$build/debian-package"
mkdir "$build/debian-package"
cp "$dsc" "$work/source/pelmirad_$upstream.orig.tar.gz" "$work/source/pelmirad_$version.debian.tar.xz" \
  "$deb" "$build/debian-package/"
finish
