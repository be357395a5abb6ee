#!/usr/bin/env bash
# The packaged executable puts a beacon on air from the demo node, on each CPU the package
# promises; the packaged check finds the packaged settings' placeholders and says what the program
# will send with the station's own.
# usage: beacon.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-beacon
. "$here/lib.sh"
. "$source_dir/tests/standin/demo_node.sh"
unpack
exe=$work/tree/usr/bin/pelmirad

cpus=(default)
[ "$arch" = armhf ] && cpus=(arm1176 default)
for cpu in "${cpus[@]}"; do
  cpu_run=(${emulator[@]+"${emulator[@]}"})
  [ "$cpu" = default ] || cpu_run+=(-cpu "$cpu")
  mkdir -p "$work/$cpu/station"
  start_node "$work/$cpu" ${emulator[@]+"${emulator[@]}"} "$build/node-standin"
  write_settings "$work/$cpu/station" 600
  start_program "$work/$cpu/station" ${cpu_run[@]+"${cpu_run[@]}"} "$exe"
done
for cpu in "${cpus[@]}"; do
  if ! wait_cycles "$work/$cpu/station" 1 300; then
    cat "$work/$cpu/station/console.log"
    not_ok "$cpu: a cycle"
    continue
  fi
  check "$cpu: a beacon on air" \
    grep -qF "on air: port 1 UI G0DEM>ID: $(busy_node beacon) " "$work/$cpu/node.log"
  shown_if_failed "$work/$cpu/node.log"
done

status=0
run "$work/tree/usr/bin/pelmirad-check" --settings-only "$work/tree/etc/pelmirad" \
  >"$work/check-packaged.out" || status=$?
check "the check of the packaged settings exits 1 (it did $status)" [ "$status" = 1 ]
check "the check finds the placeholder" \
  grep -q ':[0-9]*: error: PASSWD: still the packaged CHANGE-ME' "$work/check-packaged.out"
shown_if_failed "$work/check-packaged.out"
cpu=${cpus[0]}
status=0
run "$work/tree/usr/bin/pelmirad-check" "$work/$cpu/station" >"$work/check-station.out" ||
  status=$?
check "the check of the station exits 0 (it did $status)" [ "$status" = 0 ]
check "the check shows the calls line" \
  grep -qF "\"$(busy_node beacon) \\r\\n\"" "$work/check-station.out"
shown_if_failed "$work/check-station.out"
finish
