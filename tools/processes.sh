# shellcheck shell=bash
# Sourced by every script that starts processes: each one added to `started` is stopped on every
# way out of the script (success, failure, Ctrl-C, SIGTERM), and the scratch directory made by
# make_scratch is removed unless KEEP is set. Source it after `set -euo pipefail`.
# Every process the script starts, however deep, carries the script's mark in its environment, and
# what still carries it once the script stops what it started is stopped too: a process can leave
# the groups it was started in (timeout makes a group of its own, a daemon a session), never the
# environment it inherited.

# Sourced once: a second source, through another library, keeps what the first one set up.
if [ -n "${processes_sourced:-}" ]; then return 0; fi
processes_sourced=1
started=()
groups_started=()
scratch=""
run_mark=PELMIRAD_STARTED_BY_$$
export "$run_mark=1"

# The processes that carry this script's mark. The script's own environment is the one it was
# started with, so it is not among them; nor is the grep that looks, which is started without it,
# nor the loop after it, a subshell of the script's own. A pipeline, which the script waits for
# whole, leaves no child unreaped behind it.
marked() {
  local file pid
  env -u "$run_mark" grep -lzxF "$run_mark=1" /proc/[0-9]*/environ 2>/dev/null |
    while IFS= read -r file; do
      pid=${file#/proc/}
      echo "${pid%/environ}"
    done || true
}

# Stops whatever still carries the mark: SIGTERM, and SIGKILL for what is left 5 s later.
stop_marked() {
  local pids _
  pids=$(marked)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null || true
  for _ in $(seq 50); do
    pids=$(marked)
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
}

stop_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${groups_started[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for pid in "${started[@]}" "${groups_started[@]}"; do wait "$pid" 2>/dev/null || true; done
  # A group outlives its leader until its last member has gone (a compiler's assembler, say).
  local _
  for pid in "${groups_started[@]}"; do
    for _ in $(seq 50); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  started=()
  groups_started=()
  stop_marked
  if [ -n "$scratch" ]; then
    if [ -n "${KEEP:-}" ]; then echo "kept $scratch" >&2; else rm -rf "$scratch"; fi
  fi
}
trap stop_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# run_group COMMAND...: runs COMMAND in a process group of its own and waits for it, so that a
# way out of the script stops the whole group (a build's make and compilers with it) and Ctrl-C
# is not held up until the command ends. Returns the command's status.
run_group() {
  local pid status=0 kept=() other
  # Job control gives the command a group of its own, in the script's own session.
  set -m
  "$@" &
  pid=$!
  set +m
  groups_started+=("$pid")
  wait "$pid" || status=$?
  for other in "${groups_started[@]}"; do [ "$other" = "$pid" ] || kept+=("$other"); done
  groups_started=("${kept[@]}")
  return "$status"
}

# make_scratch NAME: a private scratch directory in $scratch.
make_scratch() {
  scratch=$(mktemp -d "/tmp/pelmirad-$1-XXXXXX")
}
