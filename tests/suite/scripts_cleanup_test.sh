#!/usr/bin/env bash
# The scripts in tools/ stop every process they start: run to their end, failing, and interrupted
# as by Ctrl-C, each leaves none of its processes behind. Each runs in a session of its own, so
# whatever it started and left is found by the session.
# usage: scripts_cleanup_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
tools=$(cd "$1/tools" && pwd)
builds=$(cd "$2" && pwd)
# Every path the scripts are given holds a blank and a quote, the build folder's among them.
. "$(dirname "$0")/../support/lib.sh" "cleanup it's"
. "$tests_dir/standin/demo_node.sh"  # the busy node the demo runs
build="$work/build folder's"
ln -s "$builds" "$build"
sessions=()
kill_sessions() {
  local sid
  for sid in "${sessions[@]}"; do pkill -KILL -s "$sid" 2>/dev/null || true; done
  stop_started
}
trap kill_sessions EXIT

# start NAME COMMAND...: COMMAND in a new session, its output in $work/NAME.log; sets sid. A
# command started in the background ignores SIGINT, as a script run from a terminal does not. The
# session's leader records COMMAND's process in $work/NAME.pid and its exit status in
# $work/NAME.status: a process looked for by its number once it has ended can be mistaken for
# another, since a busy machine soon gives the number out again, and the shell drops the status
# of a child whose number a new child gets.
start() {
  local name=$1
  shift
  rm -f "$work/$name.pid" "$work/$name.status"
  # shellcheck disable=SC2016
  setsid bash -c 'env --default-signal=INT "$@" & echo "$!" >"$0.pid"; status=0
    wait "$!" || status=$?; echo "$status" >"$0.status"' "$work/$name" "$@" >"$work/$name.log" 2>&1 &
  sid=$!
  sessions+=("$sid")
}

# interrupt NAME: Ctrl-C for the script alone, the hardest case: its children get no signal of
# their own.
interrupt() {
  kill -INT "$(cat "$work/$1.pid")"
}

# finished NAME SECONDS: waits for the command to end; sets status.
finished() {
  local _
  for _ in $(seq $(($2 * 10))); do
    [ -s "$work/$1.status" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/$1.status" ]; then
    cat "$work/$1.log"
    fail "$1 ends"
  fi
  status=$(cat "$work/$1.status")
  # The leader ends right after it has written the status.
  wait "$sid" 2>/dev/null || true
}

# nothing_left NAME: no process of the session is running.
nothing_left() {
  local left
  left=$(ps -eo sid=,pid=,args= | awk -v s="$sid" '$1 == s' || true)
  [ -z "$left" ] || echo "$left"
  check "$1 leaves no process behind" [ -z "$left" ]
}

# wait_for NAME TEXT SECONDS: until the log holds TEXT.
wait_for() {
  local _
  for _ in $(seq $(($3 * 10))); do
    grep -q "$2" "$work/$1.log" && return 0
    sleep 0.1
  done
  cat "$work/$1.log"
  fail "$1 prints $2"
}

# A build whose program ends at once, for a script that fails half-way.
mkdir "$work/broken"
ln -s "$build/node-standin" "$work/broken/node-standin"
printf '#!/bin/sh\nexit 1\n' >"$work/broken/pelmirad"
chmod +x "$work/broken/pelmirad"

start demo-ends PELMIRAD_BUILD_DIR="$build" bash "$tools/demo.sh"
demo_ends=$sid
start demo-fails PELMIRAD_BUILD_DIR="$work/broken" bash "$tools/demo.sh"
demo_fails=$sid
start demo-interrupted PELMIRAD_BUILD_DIR="$build" bash "$tools/demo.sh"
demo_interrupted=$sid
# Run as a newcomer runs it, through a pipe.
start footprint-piped bash -c 'PELMIRAD_BUILD_DIR=$1 bash "$2" | tail -n 3' footprint "$build" \
  "$tools/footprint.sh"
footprint_piped=$sid
start footprint-interrupted PELMIRAD_BUILD_DIR="$build" bash "$tools/footprint.sh"
footprint_interrupted=$sid

sid=$demo_interrupted
wait_for demo-interrupted "Running pelmirad" 30
sleep 1
interrupt demo-interrupted
finished demo-interrupted 20
check "demo-interrupted fails" [ "$status" -ne 0 ]
shown_if_failed "$work/demo-interrupted.log"
nothing_left demo-interrupted

sid=$footprint_interrupted
wait_for footprint-interrupted "measuring" 30
sleep 3
interrupt footprint-interrupted
finished footprint-interrupted 20
check "footprint-interrupted fails" [ "$status" -ne 0 ]
nothing_left footprint-interrupted

# Started only now: on a machine with many cores the whole release takes a few seconds.
start release-interrupted bash "$tools/release.sh" "$work/dist"
wait_for release-interrupted "building amd64" 60
sleep 1  # inside the build: cmake, make and the compilers run
interrupt release-interrupted || fail "release-interrupted is still running when interrupted"
finished release-interrupted 20
check "release-interrupted fails" [ "$status" -ne 0 ]
nothing_left release-interrupted

sid=$demo_fails
finished demo-fails 30
check "demo-fails fails" [ "$status" -ne 0 ]
nothing_left demo-fails

sid=$demo_ends
finished demo-ends 60
check "demo-ends ends well" [ "$status" -eq 0 ]
check "the demo puts a beacon on air" \
  grep -qF "on air: port 1 UI G0DEM>ID: $(busy_node beacon)" "$work/demo-ends.log"
shown_if_failed "$work/demo-ends.log"
nothing_left demo-ends

sid=$footprint_piped
finished footprint-piped 120
# Its last row through the pipe: a figure measured against its target, with a verdict.
check "the footprint prints its measured pause" \
  grep -Eq '^worst scripted pause off its whole second +[0-9]+ ms +<= 100 ms +(ok|MISSED)$' \
  "$work/footprint-piped.log"
shown_if_failed "$work/footprint-piped.log"
nothing_left footprint-piped
finish
