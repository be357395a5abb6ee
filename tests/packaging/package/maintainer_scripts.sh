#!/usr/bin/env bash
# What the maintainer scripts do, run as dpkg runs them, with the system's helpers replaced by
# stubs that log their call: on this system (a fresh install and an upgrade), and on one being set
# up in a folder (DPKG_ROOT), whose service manager, which does not run, is never called.
# usage: maintainer_scripts.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-scripts
. "$here/lib.sh"
unpack

mkdir "$work/stubs"
cat >"$work/stubs/stub" <<'STUB'
#!/bin/sh
call="$(basename "$0") $*"
echo "$call" >>"$STUB_LOG"
case $call in
  "dpkg-statoverride "*) exit 1 ;; # no override set
  "deb-systemd-helper debian-installed "*) [ -n "$UPGRADE" ] ;;
esac
STUB
chmod +x "$work/stubs/stub"
for stub in deb-systemd-helper deb-systemd-invoke systemctl systemd-sysusers dpkg-statoverride \
  chown chmod; do
  ln -s stub "$work/stubs/$stub"
done
maintainer() { # LOG UPGRADE SCRIPT ARGS...: runs a maintainer script with the stubs
  local log=$1 upgrade=$2 script=$3
  shift 3
  PATH="$work/stubs:$PATH" STUB_LOG="$log" UPGRADE="$upgrade" "$work/control/$script" "$@"
}
maintainer "$work/fresh.log" "" postinst configure >"$work/fresh.out"
maintainer "$work/upgrade.log" 1 postinst configure 0.2a >"$work/upgrade.out"
check_not "a fresh install leaves the unit disabled" grep -q 'deb-systemd-helper enable' "$work/fresh.log"
check "a fresh install makes the service user" grep -qx 'systemd-sysusers pelmirad.conf' "$work/fresh.log"
check "the settings' group" grep -Eq 'chown root:[a-z0-9]+ /etc/pelmirad/pelmirad.ini' "$work/fresh.log"
check "a word on starting it" grep -q 'sudo systemctl enable --now pelmirad' "$work/fresh.out"
check "a word on checking the settings" \
  grep -q 'sudo -u pelmirad pelmirad-check /etc/pelmirad' "$work/fresh.out"
check "an upgrade keeps the unit's enablement" \
  grep -q 'deb-systemd-helper enable pelmirad.service' "$work/upgrade.log"
check_not "an upgrade does not repeat the install message" [ -s "$work/upgrade.out" ]

# A system in a folder: every path and the group are that system's.
target=$work/target
mkdir -p "$target/etc/pelmirad/70cm"
echo 'pelmirad:x:987:' >"$target/etc/group"
cp "$source_dir/packaging/pelmirad.ini" "$target/etc/pelmirad/"
cp "$source_dir/packaging/pelmirad.ini" "$target/etc/pelmirad/70cm/"
echo kept >"$target/etc/hostname"
export DPKG_ROOT=$target
maintainer "$work/root.log" "" postinst configure >/dev/null
maintainer "$work/root.log" "" prerm remove
maintainer "$work/root.log" "" postrm remove
check "remove keeps an instance's settings" [ -f "$target/etc/pelmirad/70cm/pelmirad.ini" ]
maintainer "$work/root.log" "" postrm purge
unset DPKG_ROOT
check "DPKG_ROOT: sysusers" grep -q "systemd-sysusers --root=$target pelmirad.conf" "$work/root.log"
check "DPKG_ROOT: statoverride" \
  grep -q "dpkg-statoverride --root=$target --list /etc/pelmirad/pelmirad.ini" "$work/root.log"
check "DPKG_ROOT: chown" grep -qx "chown root:987 $target/etc/pelmirad/pelmirad.ini" "$work/root.log"
check "DPKG_ROOT: chmod" grep -qx "chmod 0640 $target/etc/pelmirad/pelmirad.ini" "$work/root.log"
check_not "DPKG_ROOT: this system's service manager is never called" \
  grep -Eq '^(systemctl|deb-systemd-invoke) ' "$work/root.log"
check_not "purge takes /etc/pelmirad" [ -e "$target/etc/pelmirad" ]
check "purge takes nothing else" [ "$(cat "$target/etc/hostname")" = kept ]
finish
