#!/usr/bin/env bash
# The packaged executables: the package's machine, stripped, hardened as dpkg-buildflags would have
# it, needing no library but the C library; for armhf, code that runs on ARMv6 boards.
# usage: hardening.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-hardening
. "$here/lib.sh"
unpack

for name in pelmirad pelmirad-check; do
  packaged=$work/tree/usr/bin/$name
  check "$name: a $machine executable" sh -c 'readelf -h "$0" | grep -q "Machine: *$1"' \
    "$packaged" "$machine"
  check_not "$name: stripped" sh -c 'readelf -S "$0" | grep -q "\.symtab"' "$packaged"
  check "$name: RELRO" sh -c 'readelf -l "$0" | grep -q GNU_RELRO' "$packaged"
  if [ "$static" = 0 ]; then
    check "$name: BIND_NOW" sh -c 'readelf -d "$0" | grep -Eq "BIND_NOW|FLAGS.*NOW"' "$build/$name"
    check "$name: PIE" sh -c 'readelf -h "$0" | grep -q "Type: *DYN"' "$packaged"
  fi
  nm "$build/$name" >"$work/symbols"
  check "$name: stack protector" grep -q __stack_chk_fail "$work/symbols"
  check "$name: FORTIFY" grep -Eq '__[a-z]+_chk\b' "$work/symbols"
  check_not "$name: needs the C library only" \
    sh -c 'readelf -d "$0" | grep NEEDED | grep -v -e "libc\.so\.6" -e ld-linux' "$packaged"
done
if [ "$arch" = armhf ]; then
  # Runs on ARMv6 boards: no ARMv7 code, no hard-float calling convention.
  cpu=$(readelf -A "$work/tree/usr/bin/pelmirad" | sed -n 's/.*Tag_CPU_arch: //p')
  case $cpu in v4T | v5T | v5TE | v5TEJ | v6) ok "built for $cpu, which ARMv6 boards run" ;;
    *) not_ok "built for $cpu, not for ARMv6 boards" ;; esac
fi
finish
