#!/usr/bin/env bash
# Builds the Debian package of a build directory and inspects it: name, architecture,
# dependencies, files with their modes and owners, conffiles and maintainer scripts; then installs
# into a scratch root with DESTDIR and verifies the systemd unit there.
# usage: package_test.sh BUILD_DIR ARCHITECTURE ELF_MACHINE
set -euo pipefail
build=$1 arch=$2 machine=$3
work=$(mktemp -d /tmp/pelmirad-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/.*kVersion\[\] = "\(.*\)".*/\1/p' "$(dirname "$0")/../src/app/console.h")
deb="$build/pelmirad_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"

[ "$(dpkg-deb -f "$deb" Package)" = pelmirad ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"
dpkg-deb -f "$deb" Depends | grep -Eq '^libc6 \(>= 2\.[0-9]+\), adduser$' || fail "depends: $(dpkg-deb -f "$deb" Depends)"

# Files, modes and owners (directories aside).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/files"
cat >"$work/expected" <<LIST
-rw-r--r-- root/root ./lib/systemd/system/pelmirad.service
-rw-r--r-- root/root ./usr/share/man/man1/pelmirad.1.gz
-rw-r----- root/root ./etc/pelmirad/pelmirad.ini
-rwxr-xr-x root/root ./usr/bin/pelmirad
LIST
sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/files" || fail "file list"

mkdir "$work/control" "$work/tree"
dpkg-deb -e "$deb" "$work/control"
dpkg-deb -x "$deb" "$work/tree"
[ "$(cat "$work/control/conffiles")" = /etc/pelmirad/pelmirad.ini ] || fail "conffiles"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "$script not executable"
  sh -n "$work/control/$script" || fail "$script syntax"
done
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst makes no system user"
grep -q 'deb-systemd-helper enable' "$work/control/postinst" || fail "postinst enables no unit"

# The executable is for the package's machine and stripped.
readelf -h "$work/tree/usr/bin/pelmirad" | grep -q "Machine: *$machine" || fail "not a $machine executable"
readelf -S "$work/tree/usr/bin/pelmirad" | grep -q '\.symtab' && fail "not stripped"
gzip -t "$work/tree/usr/share/man/man1/pelmirad.1.gz" || fail "manual page"

# The same through cmake --install with DESTDIR.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "install"; }
[ -x "$work/root/usr/bin/pelmirad" ] || fail "installed executable"
[ "$(stat -c %a "$work/root/etc/pelmirad/pelmirad.ini")" = 640 ] || fail "settings file mode"
[ -f "$work/root/lib/systemd/system/pelmirad.service" ] || fail "installed unit"
# No install step prints the settings file's contents.
grep -q CHANGE-ME "$work/cpack.log" "$work/install.log" && fail "the password placeholder was printed"

if command -v systemd-analyze >/dev/null; then
  # The unit as installed, its two paths pointed into the scratch root, which has no systemd of
  # its own; the manual page is checked on its own above.
  mkdir "$work/units"
  sed -e "s|^ExecStart=/|ExecStart=$work/root/|" -e "s|^WorkingDirectory=/|WorkingDirectory=$work/root/|" \
    "$work/root/lib/systemd/system/pelmirad.service" >"$work/units/pelmirad.service"
  systemd-analyze verify --man=no "$work/units/pelmirad.service" || fail "systemd-analyze verify"
else
  echo "systemd-analyze is not installed: the unit was not verified"
fi
echo "PASS: $deb"
