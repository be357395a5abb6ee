#!/usr/bin/env bash
# Two real cycles of the program against the demo node, beacon included, under memcheck: no errors,
# nothing lost, and in the pause after them no descriptor open but those the program inherited.
# usage: valgrind_test.sh VALGRIND PELMIRAD NODE_STANDIN
set -euo pipefail
valgrind=$1 program=$2 standin=$3
. "$(dirname "$0")/../support/lib.sh" valgrind
. "$tests_dir/standin/demo_node.sh"
scratch=$work
mkdir "$scratch/station"
start_node "$scratch" "$standin"
# The pause is long enough for the program to be stopped inside it, where it holds no socket.
write_settings "$scratch/station" 5

# leaked_descriptors LOG: each descriptor in valgrind's report at exit that the program opened
# itself (the inherited ones, its log file among them, are marked so).
leaked_descriptors() {
  awk '/FILE DESCRIPTORS:/ { report = 1; next }
       report && / Open / { if (entry != "") print entry; entry = $0; next }
       report && entry != "" { if ($0 !~ /<inherited from parent>/) print entry; entry = "" }
       END { if (entry != "") print entry }' "$1"
}

# The report is read as it is written: a shell that opens a descriptor and keeps it is caught.
"$valgrind" --track-fds=yes --log-file="$scratch/leak.log" /bin/sh -c 'exec 7</dev/null; exit 0'
check "a leaked descriptor is found" \
  grep -q 'Open file descriptor 7: /dev/null' <<<"$(leaked_descriptors "$scratch/leak.log")"
shown_if_failed "$scratch/leak.log"

start_program "$scratch/station" "$valgrind" --leak-check=full --errors-for-leak-kinds=definite \
  --track-fds=yes --log-file="$scratch/memcheck.log" "$program"
wait_cycles "$scratch/station" 2 || true
kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null || true

cat "$scratch/memcheck.log"
log=$scratch/memcheck.log
check "two cycles finish" [ "$(grep -c 'Sleeping' "$scratch/station/console.log")" -ge 2 ]
check "a beacon goes out" grep -q 'on air: port 1 UI G0DEM>ID' "$scratch/node.log"
check "no memcheck error" grep -q 'ERROR SUMMARY: 0 errors' "$log"
check_not "no memory lost" grep -q 'definitely lost: [1-9]' "$log"
check "a descriptor report" grep -q 'FILE DESCRIPTORS: ' "$log"
leaked=$(leaked_descriptors "$log")
[ -z "$leaked" ] || echo "descriptors open in the pause:"$'\n'"$leaked"
check "no descriptor open in the pause" [ -z "$leaked" ]
check "a leak summary" \
  grep -q -E 'definitely lost: 0 bytes|All heap blocks were freed|no leaks are possible' "$log"
finish
