#!/usr/bin/env bash
# The package as dpkg sees it: its control fields, its files with their modes and owners, its
# conffile, its maintainer scripts and its manual pages.
# usage: contents.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-contents
. "$here/lib.sh"

check "package name" [ "$(dpkg-deb -f "$deb" Package)" = pelmirad ]
check "version $version" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
check "architecture $arch" [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ]
sysusers='systemd \| systemd-standalone-sysusers \| systemd-sysusers'
if [ "$static" = 1 ]; then want="^$sysusers\$"; else want="^$sysusers, libc6 \(>= 2\.[0-9]+\)\$"; fi
check "depends: $(dpkg-deb -f "$deb" Depends)" \
  sh -c 'dpkg-deb -f "$0" Depends | grep -Eq "$1"' "$deb" "$want"

# Files, modes and owners (directories aside).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/files"
sort >"$work/expected" <<LIST
-rw-r--r-- root/root ./usr/lib/systemd/system/pelmirad.service
-rw-r--r-- root/root ./usr/lib/systemd/system/pelmirad@.service
-rw-r--r-- root/root ./usr/lib/sysusers.d/pelmirad.conf
-rw-r--r-- root/root ./usr/share/doc/pelmirad/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/pelmirad/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/pelmirad
-rw-r--r-- root/root ./usr/share/man/man8/pelmirad-check.8.gz
-rw-r--r-- root/root ./usr/share/man/man8/pelmirad.8.gz
-rw-r--r-- root/root ./usr/share/pelmirad/pelmirad.ini
-rw-r----- root/root ./etc/pelmirad/pelmirad.ini
-rwxr-xr-x root/root ./usr/bin/pelmirad
-rwxr-xr-x root/root ./usr/bin/pelmirad-check
LIST
check "the files, their modes and owners" diff -u "$work/expected" "$work/files"

unpack
check "conffiles" [ "$(cat "$work/control/conffiles")" = /etc/pelmirad/pelmirad.ini ]
for script in postinst prerm postrm; do
  check "$script is executable" [ -x "$work/control/$script" ]
  check "$script parses" sh -n "$work/control/$script"
done
for page in pelmirad pelmirad-check; do
  check "manual page $page" gzip -t "$work/tree/usr/share/man/man8/$page.8.gz"
done
finish
