#!/usr/bin/env bash
# The armel package on an emulated Raspberry Pi Zero (qemu-system-arm -M raspi0) running Debian
# bookworm armel with systemd, beside the real node cross-built for it: the checks of
# tests/systemd/inside.sh up to the sandbox, run by the board's own systemd. The board has no
# network card at all; its result is read off its SD card image afterwards.
# usage: board_test.sh BUILD_DIR BOARD_DIR AX25_AIR
set -euo pipefail
build=$(cd "$1" && pwd) board=$2 air=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$board/stamp" ]; then
  echo "SKIPPED: no board image: $(cat "$board/skipped" 2>/dev/null || echo "see $board/make.log")"
  exit 0
fi
# The armel package, as Package.Build made it.
version=$(dpkg-parsechangelog -l "$here/../../debian/changelog" -S Version)

run=$(mktemp -d "$build/board-run.XXXXXX")
trap 'rm -rf "$run"' EXIT
trap 'exit 130' INT TERM
cp --sparse=always "$board/sd.img" "$run/sd.img"
cp -a "$board/initrd" "$run/initrd"
payload=$run/initrd/payload
mkdir -p "$payload/test" "$payload/etc/systemd/system/multi-user.target.wants"
cp "$build/pelmirad_${version}_armel.deb" "$payload/test/pelmirad.deb"
cp "$board/node/linbpq" "$air" "$here/systemd/inside.sh" "$here/systemd/inside_lib.sh" "$payload/test/"
echo board >"$payload/test/scope"
sed -e 's/@ACTION@/poweroff/' -e 's/@TIMEOUT@/1200/' "$here/systemd/pelmirad-test.service.in" \
  >"$payload/etc/systemd/system/pelmirad-test.service"
ln -s ../pelmirad-test.service "$payload/etc/systemd/system/multi-user.target.wants/"
# The board says it is alive on its console every 15 s from early in its boot, where the test's
# own output goes to its result file: boot.sh stops a board that falls silent.
mkdir -p "$payload/etc/systemd/system/sysinit.target.wants"
cat >"$payload/etc/systemd/system/board-alive.service" <<'UNIT'
# systemd reads $$ as one $.
[Unit]
Description=The board says it is alive
DefaultDependencies=no
[Service]
ExecStart=/bin/sh -c 'while sleep 15; do read -r up _ </proc/uptime; echo "$$up s: board: alive" >/dev/console; done'
UNIT
ln -s ../board-alive.service "$payload/etc/systemd/system/sysinit.target.wants/"

start=$(date +%s)
status=0
"$here/board/boot.sh" "$board" "$run/initrd" "$run/sd.img" "$run/serial.log" 1500 || status=$?
echo "the board ran $(($(date +%s) - start)) s"
debugfs -R "cat /test/result.log" "$run/sd.img" 2>/dev/null >"$run/result.log" || true
cat "$run/result.log"
if [ "$(tail -n 1 "$run/result.log")" != PASS ]; then
  # A board that stalled was stopped by boot.sh, which showed its last lines.
  if [ "$status" -ne 124 ]; then tail -n 40 "$run/serial.log"; fi
  echo "FAIL: the checks on the board did not pass (qemu status $status)"
  exit 1
fi
