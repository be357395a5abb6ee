#!/usr/bin/env bash
# Runs one beacon cycle of the real program against the node stand-in on loopback and shows the
# program's console and what the node would have put on air.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tools/deps.sh cmake make g++ libgtest-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target pelmirad node-standin >/dev/null

work=$(mktemp -d /tmp/pelmirad-demo-XXXXXX)
node_pid="" station_pid=""
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  [ -n "$node_pid" ] && kill "$node_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

umask 077
printf 'demo-only-password\n' >"$work/node-password"
"$root/build/node-standin" --heard tools/sample-heard.txt --port-file "$work/port" \
  --user G0DEM --password-file "$work/node-password" >"$work/node.log" &
node_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

mkdir "$work/station"
cat >"$work/station/pelmirad.ini" <<INI
# MYCALL: the station's own callsign, never announced
G0DEM
# USERNAME and PASSWD for the node console
G0DEM
demo-only-password
# TELNETIP and TELNETPORT of the node console
127.0.0.1
$port
# MHPORT: the radio port whose heard list is announced
1
# SLEEPPERIOD in seconds
600
# UI: destination callsign of the beacon
ID
# DIGI: digipeater, or NULL for none
NULL
# MHHOURS: announce stations heard fewer than this many hours ago
3
INI

echo "Running pelmirad against the node stand-in on 127.0.0.1:$port (one cycle takes 9 s)..."
(cd "$work/station" && exec "$root/build/pelmirad" >"$work/console.log" 2>&1) &
station_pid=$!
for _ in $(seq 300); do grep -q 'Sleeping' "$work/console.log" && break; sleep 0.1; done

echo
echo "== pelmirad console"
tr -d '\r' <"$work/console.log"
echo "== what the node put on air"
grep 'on air' "$work/node.log" || echo "(nothing)"
