#!/usr/bin/env bash
# The packaged units name the package's paths and their own architecture's system calls, order
# after the node without needing it, wait for the node's port and start only when the check finds
# nothing wrong with the settings. The template differs from the plain unit in its folder alone.
# usage: units.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-units
. "$here/lib.sh"
unpack

units=$work/tree/usr/lib/systemd/system
case $arch in amd64) own=x86-64 ;; armhf) own=arm ;; *) own=$arch ;; esac
for unit in pelmirad.service pelmirad@.service; do
  check "$unit: ExecStart" grep -qx 'ExecStart=/usr/bin/pelmirad' "$units/$unit"
  check "$unit: SystemCallArchitectures" \
    grep -qx "SystemCallArchitectures=native $own" "$units/$unit"
  check "$unit: Wants" grep -qx 'Wants=network-online.target' "$units/$unit"
  check "$unit: After" grep -qx 'After=network-online.target linbpq.service' "$units/$unit"
  check_not "$unit: after the node, without needing it" grep -q 'Requires=\|BindsTo=' "$units/$unit"
done
check "WorkingDirectory" grep -qx 'WorkingDirectory=-/etc/pelmirad' "$units/pelmirad.service"
check "the wait for the node's port" \
  grep -qx 'ExecStartPre=-/usr/bin/pelmirad-check --wait=120 /etc/pelmirad' "$units/pelmirad.service"
check "ExecCondition" grep -qx 'ExecCondition=/usr/bin/pelmirad-check --start-condition /etc/pelmirad' \
  "$units/pelmirad.service"
check "the template's folder" grep -qx 'WorkingDirectory=-/etc/pelmirad/%i' "$units/pelmirad@.service"
check "the template's ExecCondition" \
  grep -qx 'ExecCondition=/usr/bin/pelmirad-check --start-condition /etc/pelmirad/%i' \
  "$units/pelmirad@.service"
check "the template differs from the plain unit in its folder alone" \
  diff <(sed -e 's|/%i$||' -e 's| (%i)$||' "$units/pelmirad@.service") "$units/pelmirad.service"
finish
