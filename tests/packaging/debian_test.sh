#!/usr/bin/env bash
# The Debian source package on a Debian release: made from the tree as the release makes it,
# built twice with that release's dpkg-buildpackage and debhelper at two paths into the same
# bytes, clean under its lintian --pedantic, and holding what CPack's package of the same build
# holds: the same files with the same modes and owners, the same units, conffiles, dependencies
# and description. On this machine's own release its maintainer scripts are CPack's, debhelper's
# own comment lines aside, which name its version; on another, whose debhelper writes its own
# snippets and whose C library gives other versions, the scripts do what CPack's do, run as dpkg
# runs them (same_maintainer_scripts.sh), and the dependencies are the same packages. The package
# it builds is left in BUILD_DIR/debian-package-SUITE/ for the tests that install it.
# Another release builds in a tree of its own (tests/support/debian_tree.sh), entered as root. A
# build for another architecture is a cross build (dpkg-buildpackage -a), on this machine's
# release, which needs that architecture's C library installed for dpkg-shlibdeps.
# usage: debian_test.sh SOURCE_DIR BUILD_DIR SUITE [ARCHITECTURE]   (default: the build machine's)
set -euo pipefail
source_dir=$(cd "$1" && pwd) build=$(cd "$2" && pwd) suite=$3
arch=${4:-$(dpkg --print-architecture)}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/lib.sh" debian-package
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || fail "there is $tool"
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
    fail "there is libc6:$arch, which dpkg-shlibdeps reads for a cross build"
  cross=(-a"$arch" -Pcross,nocheck)
  export DEB_BUILD_OPTIONS=nocheck
fi
# in_release COMMAND...: COMMAND on the release, here or in its tree, in the folder $work names
# there. The tree's /work is this test's $work.
if [ "$suite" = "$host_suite" ]; then
  root=""
  in_release() { "$@"; }
else
  [ "$(id -u)" = 0 ] || fail "root, to enter the $suite tree"
  [ "$arch" = "$(dpkg --print-architecture)" ] || fail "a $suite build for $arch: cross builds run on $host_suite"
  release_tree=$build/debian-build-$suite
  check "a $suite tree" "$tests_dir/support/debian_tree.sh" "$release_tree" "$suite" \
    --variant=buildd --include=debhelper,cmake,lintian
  [ "$last_failed" = 0 ] || finish
  # A copy of the tree for this run, beside the scratch folder it sees, never holding it.
  root=$(mktemp -d "$build/debian-build-$suite-run.XXXXXX")
  remove_root() {
    umount "$root/proc" 2>/dev/null || true
    umount "$root/work" 2>/dev/null || true
    mountpoint -q "$root/work" || rm -rf "$root"
  }
  trap 'remove_root; stop_started' EXIT
  cp -a "$release_tree/." "$root/"
  mkdir "$root/work"
  mount --bind "$work" "$root/work"
  mount -t proc proc "$root/proc"
  in_release() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 TZ=UTC \
      DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-}" "$@"
  }
fi
inside() { # PATH: PATH under $work, as the release sees it
  if [ -n "$root" ]; then echo "/work${1#"$work"}"; else echo "$1"; fi
}
echo "dpkg-buildpackage on $suite: debhelper $(in_release dpkg-query -W -f='${Version}' debhelper)"
# build DIR: the binary package, built from the source package alone, unpacked in DIR.
build_in() {
  mkdir -p "$1"
  in_release sh -c 'dpkg-source -x "$1" "$2/pelmirad-$3" && cd "$2/pelmirad-$3" && shift 3 &&
    dpkg-buildpackage -us -uc -b "$@"' build "$(inside "$dsc")" "$(inside "$1")" "$upstream" \
    ${cross[@]+"${cross[@]}"} >"$1.log" 2>&1
}
check "dpkg-buildpackage builds it" build_in "$work/one"
shown_if_failed "$work/one.log"
check "dpkg-buildpackage builds it at another path" build_in "$work/another path/and deeper"
shown_if_failed "$work/another path/and deeper.log"
deb=$work/one/pelmirad_${version}_$arch.deb
[ -f "$deb" ] || finish
check "the two builds give the same bytes" \
  cmp "$deb" "$work/another path/and deeper/pelmirad_${version}_$arch.deb"

# lint WHAT FILE...: the release's lintian --pedantic on FILEs: no error, no warning.
lint() {
  local what=$1 status=0
  shift
  in_release lintian --pedantic --display-info --fail-on error,warning "$@" >"$work/lintian.log" 2>&1 ||
    status=$?
  check "lintian --pedantic from $suite ($(in_release dpkg-query -W -f='${Version}' lintian)) on $what: no error, no warning (status $status)" \
    [ "$status" = 0 ]
  cat "$work/lintian.log"
}
lint "the source and binary packages" "$(inside "$dsc")" \
  "$(inside "$work/one/pelmirad_${version}_$arch.changes")"
if [ "$suite" != "$host_suite" ]; then
  # CPack's package too, which the release publishes for both releases.
  cp "$cpack_deb" "$work/cpack.deb"
  lint "CPack's package" "$(inside "$work/cpack.deb")"
fi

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
if [ "$suite" = "$host_suite" ]; then
  check "the same control fields" diff -u "$work/cpack/fields" "$work/debhelper/fields"
else
  # The same packages, each release's C library giving its own version.
  for name in cpack debhelper; do sed 's/ ([^)]*)//g' "$work/$name/fields" >"$work/$name/names"; done
  check "the same control fields, the versions of dependencies aside" \
    diff -u "$work/cpack/names" "$work/debhelper/names"
fi
for file in usr/lib/systemd/system/pelmirad.service usr/lib/systemd/system/pelmirad@.service \
  usr/lib/sysusers.d/pelmirad.conf etc/pelmirad/pelmirad.ini DEBIAN/conffiles; do
  check "the same $file" diff -u "$work/cpack/root/$file" "$work/debhelper/root/$file"
done
if [ "$suite" = "$host_suite" ]; then
  for script in postinst prerm postrm; do
    check "the same $script" diff -u "$work/cpack/$script" "$work/debhelper/$script"
  done
else
  cp "$here/same_maintainer_scripts.sh" "$work/"
  in_release sh "$(inside "$work/same_maintainer_scripts.sh")" "$(inside "$work/cpack/root/DEBIAN")" \
    "$(inside "$work/debhelper/root/DEBIAN")" "$(inside "$work/scripts")" >"$work/scripts.log" 2>&1 &&
    scripts_status=0 || scripts_status=$?
  check "on $suite, CPack's maintainer scripts do what debhelper's do, in every call dpkg makes" \
    [ "$scripts_status" = 0 ]
  cat "$work/scripts.log"
fi

out=$build/debian-package-$suite
rm -rf "$out"
mkdir "$out"
cp "$dsc" "$work/source/pelmirad_$upstream.orig.tar.gz" "$work/source/pelmirad_$version.debian.tar.xz" \
  "$deb" "$out/"
finish
