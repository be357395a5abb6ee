# shellcheck shell=bash
# Sourced by the scripts that run the program against the node stand-in (demo, footprint, the
# valgrind and package tests): one way to start the demo node, write the station's settings for it,
# start the program and wait for its cycles. Source it after `set -euo pipefail`.
#
# The demo node: the busy node of busy-node.txt, with a USER entry G0DEM whose callsign is the
# station's own.

standin_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$standin_dir/../../tools/processes.sh"

# busy_node KEY: each value of KEY in the busy node's definition, a line each.
busy_node() {
  sed -n "s/^$1=//p" "$standin_dir/busy-node.txt"
}

# start_node DIR COMMAND...: the demo node on a free loopback port, COMMAND being the stand-in
# with any emulator before it and any further options after it. Its log goes to DIR/node.log and
# its transcript of the last session to DIR/transcript. Sets node_port.
start_node() {
  local dir=$1
  shift
  (umask 077 && printf 'demo-only-password\n' >"$dir/node-password")
  rm -f "$dir/port"
  local connect=() line
  while IFS= read -r line; do connect+=(--connect-line "$line"); done < <(busy_node connect_line)
  "$@" --user G0DEM --password-file "$dir/node-password" --node-call "$(busy_node node_call)" \
    --alias "$(busy_node alias)" --heard "$standin_dir/busy-heard.txt" \
    --frequency "$(busy_node frequency)" "${connect[@]}" \
    --port-file "$dir/port" --transcript "$dir/transcript" >"$dir/node.log" 2>&1 &
  started+=($!)
  local _
  for _ in $(seq 100); do
    [ -s "$dir/port" ] && break
    sleep 0.05
  done
  if [ ! -s "$dir/port" ]; then
    echo "the node stand-in did not start:" >&2
    cat "$dir/node.log" >&2
    return 1
  fi
  node_port=$(cat "$dir/port")
}

# write_settings DIR SLEEPPERIOD: the station's pelmirad.ini for the demo node in DIR.
write_settings() {
  (umask 077 && cat >"$1/pelmirad.ini") <<INI
# MYCALL: the station's own callsign, never announced
G0DEM
# USERNAME and PASSWD for the node console
G0DEM
demo-only-password
# TELNETIP and TELNETPORT of the node console
127.0.0.1
$node_port
# MHPORT: the radio port whose heard list is announced
1
# SLEEPPERIOD in seconds
$2
# UI: destination callsign of the beacon
ID
# DIGI: digipeater, or NULL for none
NULL
# MHHOURS: announce stations heard fewer than this many hours ago
3
INI
}

# start_program DIR COMMAND...: the program (or COMMAND wrapping it) in DIR, its console in
# DIR/console.log. Sets program_pid.
start_program() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@" >console.log 2>&1) &
  program_pid=$!
  started+=($!)
  echo "$program_pid" >"$dir/program.pid"
}

# wait_cycles DIR N [TENTHS]: until the program started in DIR has printed "Sleeping..." N times;
# fails when it has ended or after TENTHS tenths of a second (default 600).
wait_cycles() {
  local _
  for _ in $(seq "${3:-600}"); do
    [ "$(grep -c Sleeping "$1/console.log" 2>/dev/null || true)" -ge "$2" ] && return 0
    if ! kill -0 "$(cat "$1/program.pid")" 2>/dev/null; then
      echo "the program in $1 ended:" >&2
      cat "$1/console.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "no $2 cycles in $1" >&2
  return 1
}
