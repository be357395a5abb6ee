#!/usr/bin/env bash
# Two real cycles of the program against the demo node, beacon included, under memcheck: no errors,
# nothing lost.
# usage: valgrind_test.sh VALGRIND PELMIRAD NODE_STANDIN
set -euo pipefail
valgrind=$1 program=$2 standin=$3
. "$(dirname "$0")/../tools/standin.sh"
make_scratch valgrind
mkdir "$scratch/station"
start_node "$scratch" "$standin"
write_settings "$scratch/station" 0

start_program "$scratch/station" "$valgrind" --leak-check=full --errors-for-leak-kinds=definite \
  --track-fds=yes --log-file="$scratch/memcheck.log" "$program"
wait_cycles "$scratch/station" 2 || true
kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null || true

cat "$scratch/memcheck.log"
log=$scratch/memcheck.log
[ "$(grep -c 'Sleeping' "$scratch/station/console.log")" -ge 2 ] || { echo "FAIL: two cycles did not finish"; exit 1; }
grep -q 'on air: port 1 UI G0DEM>ID' "$scratch/node.log" || { echo "FAIL: no beacon went out"; exit 1; }
grep -q 'ERROR SUMMARY: 0 errors' "$log" || { echo "FAIL: memcheck errors"; exit 1; }
if grep -q 'definitely lost: [1-9]' "$log"; then echo "FAIL: memory lost"; exit 1; fi
grep -q -E 'definitely lost: 0 bytes|All heap blocks were freed|no leaks are possible' "$log" ||
  { echo "FAIL: no leak summary"; exit 1; }
echo "PASS"
