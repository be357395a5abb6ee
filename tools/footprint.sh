#!/usr/bin/env bash
# Footprint benchmark: runs the real program against the node stand-in on loopback and prints its
# figures beside their targets. Exits 1 when a target is missed. Takes about half a minute.
# PELMIRAD_BUILD_DIR names a host build to use as it is, and the board builds are then taken as
# they are where they exist; without it the script builds all three.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. tests/standin/demo_node.sh
build=${PELMIRAD_BUILD_DIR:-}
if [ -z "$build" ]; then
  build=$root/build
  tools/deps.sh cmake make g++ valgrind binutils g++-arm-linux-gnueabi binutils-arm-linux-gnueabi \
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target pelmirad node-standin >/dev/null
  for preset in armhf arm64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" --target pelmirad >/dev/null
  done
fi

make_scratch footprint
work=$scratch

# start_run NAME SLEEPPERIOD COMMAND...: a stand-in and the program beside it, in $work/NAME;
# sets program_pid.
start_run() {
  local name=$1 sleep=$2
  shift 2
  mkdir "$work/$name"
  start_node "$work/$name" "$build/node-standin" --timing
  write_settings "$work/$name" "$sleep"
  start_program "$work/$name" "$@"
}

status() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
allocs() { sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$1" | tr -d ,; }

echo "measuring (about 30 s)..."
start_run main 3 "$build/pelmirad"
main=$program_pid
memcheck=(valgrind --log-file=memcheck.log "$build/pelmirad")
start_run one 2 "${memcheck[@]}"
one=$program_pid
start_run two 2 "${memcheck[@]}"
two=$program_pid

wait_cycles "$work/main" 1
sleep 0.3
cpu_a=$(cpu_ns "$main")
woken_a=$(status "$main" voluntary_ctxt_switches)
sleep 2.4
woken_b=$(status "$main" voluntary_ctxt_switches)
wait_cycles "$work/main" 2
sleep 0.3
cpu_b=$(cpu_ns "$main")
rss=$(status "$main" VmHWM)

sleep 30 &
sleeper=$!
started+=($sleeper)
sleep 0.3
rss_sleep=$(status "$sleeper" VmHWM)
kill "$sleeper"

wait_cycles "$work/one" 1
sleep 0.3
kill -TERM "$one"
wait_cycles "$work/two" 2
sleep 0.3
kill -TERM "$two"
wait "$one" "$two" 2>/dev/null || true
allocs_one=$(allocs "$work/one/memcheck.log")
allocs_two=$(allocs "$work/two/memcheck.log")

# The executable each package ships, stripped as the package strips it; 0 when it is not built.
stripped_size() {
  if [ -f "$2" ] && command -v "$1" >/dev/null; then
    "$1" -o "$work/stripped" "$2"
    stat -c %s "$work/stripped"
  else
    echo 0
  fi
}
size_host=$(stripped_size strip "$build/pelmirad")
size_armhf=$(stripped_size arm-linux-gnueabi-strip build-armhf/pelmirad)
size_arm64=$(stripped_size aarch64-linux-gnu-strip build-arm64/pelmirad)

# Each scripted pause against its whole second: the lines of the first cycle arrive 1, 2, 3, 8 and
# 9 s after the connect, and the next connect follows SLEEPPERIOD after the last line.
pause_ms=$(awk '
  /node: connected at/ { connects[++c] = $(NF - 1) }
  /line [0-9]+ at/ && c == 1 { at[$3] = $5 }
  END {
    split("1000 1000 1000 5000 1000", want, " ")
    worst = 0; previous = 0
    for (i = 1; i <= 5; i++) { d = at[i] - previous - want[i]; if (d < 0) d = -d; if (d > worst) worst = d; previous = at[i] }
    d = connects[2] - connects[1] - at[5] - 3000; if (d < 0) d = -d; if (d > worst) worst = d
    print worst
  }' "$work/main/node.log")

failed=0
row() {  # figure, measured, target, ok (1/0/-)
  local verdict=""
  case $4 in 1) verdict=ok ;; 0) verdict=MISSED; failed=1 ;; *) verdict="" ;; esac
  printf '%-44s %-22s %-12s %s\n' "$1" "$2" "$3" "$verdict"
}
ratio=$(awk -v a="$rss" -v b="$rss_sleep" 'BEGIN { printf "%.2f", a / b }')
cycle_ms=$(awk -v a="$cpu_a" -v b="$cpu_b" 'BEGIN { printf "%.2f", (b - a) / 1e6 }')
per_cycle=$((allocs_two - allocs_one))
woken=$((woken_b - woken_a))

echo
printf '%-44s %-22s %-12s %s\n' figure measured target ""
row "peak resident memory, pelmirad / sleep" "$rss / $rss_sleep kB = $ratio" "<= 1.3" \
  "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3) }')"
row "CPU time of one full cycle with a beacon" "$cycle_ms ms" "< 5 ms" \
  "$(awk -v c="$cycle_ms" 'BEGIN { print (c < 5) }')"
row "heap allocations per cycle after the first" "$per_cycle" "0" "$((per_cycle == 0))"
row "voluntary wake-ups during the pause (2.4 s)" "$woken" "0" "$((woken == 0))"
# size_row NAME SIZE [TARGET]: a package's executable, with its target in bytes if it has one.
size_row() {
  local measured="$2 bytes" verdict="-"
  [ "$2" -gt 0 ] || measured="not built"
  [ -n "${3:-}" ] && [ "$2" -gt 0 ] && verdict=$(($2 <= $3))
  row "package executable, $1" "$measured" "${3:+<= $3}" "$verdict"
}
size_row "$(dpkg --print-architecture) (host)" "$size_host"
# Static, so that it runs on ARMv6 boards too: the C library is inside.
size_row "armhf (static ARMv5TE)" "$size_armhf" 589824
size_row arm64 "$size_arm64"
# The node reads each line by itself only when the pauses keep their whole seconds; a tenth of a
# second off is still far from merging two lines.
if [ -n "$pause_ms" ]; then
  row "worst scripted pause off its whole second" "$pause_ms ms" "<= 100 ms" "$((pause_ms <= 100))"
else
  row "worst scripted pause off its whole second" "not measured" "<= 100 ms" 0
fi
exit "$failed"
