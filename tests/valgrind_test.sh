#!/usr/bin/env bash
# Two real cycles of the program, beacon included, under memcheck: no errors, nothing lost.
# usage: valgrind_test.sh VALGRIND PELMIRAD NODE_STANDIN HEARD_FILE
set -euo pipefail
valgrind=$1 program=$2 standin=$3 heard=$4
work=$(mktemp -d /tmp/pelmirad-valgrind-XXXXXX)
node_pid="" program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$node_pid" ] && kill "$node_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$standin" --heard "$heard" --port-file "$work/port" >"$work/node.log" &
node_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
mkdir "$work/station"
printf 'G0DEM\nG0DEM\nvalgrind-run\n127.0.0.1\n%s\n1\n0\nID\nNULL\n3\n' "$(cat "$work/port")" \
  >"$work/station/pelmirad.ini"

(cd "$work/station" && exec "$valgrind" --leak-check=full --errors-for-leak-kinds=definite \
  --track-fds=yes --log-file="$work/memcheck.log" "$program" >"$work/console.log" 2>&1) &
program_pid=$!
for _ in $(seq 600); do
  [ "$(grep -c 'Sleeping' "$work/console.log" || true)" -ge 2 ] && break
  sleep 0.1
done
kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

cat "$work/memcheck.log"
grep -c 'Sleeping' "$work/console.log" | grep -qx 2 || { echo "FAIL: two cycles did not finish"; exit 1; }
grep -q 'on air: port 1 UI to ID' "$work/node.log" || { echo "FAIL: no beacon went out"; exit 1; }
grep -q 'ERROR SUMMARY: 0 errors' "$work/memcheck.log" || { echo "FAIL: memcheck errors"; exit 1; }
if grep -q 'definitely lost: [1-9]' "$work/memcheck.log"; then echo "FAIL: memory lost"; exit 1; fi
grep -q -E 'definitely lost: 0 bytes|All heap blocks were freed|no leaks are possible' \
  "$work/memcheck.log" || { echo "FAIL: no leak summary"; exit 1; }
echo "PASS"
