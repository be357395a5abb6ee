# shellcheck shell=bash
# Sourced by every script that starts processes: each one added to `started` is stopped on every
# way out of the script (success, failure, Ctrl-C, SIGTERM), and the scratch directory made by
# make_scratch is removed unless KEEP is set. Source it after `set -euo pipefail`.

started=()
scratch=""

stop_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  started=()
  if [ -n "$scratch" ]; then
    if [ -n "${KEEP:-}" ]; then echo "kept $scratch" >&2; else rm -rf "$scratch"; fi
  fi
}
trap stop_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# make_scratch NAME: a private scratch directory in $scratch.
make_scratch() {
  scratch=$(mktemp -d "/tmp/pelmirad-$1-XXXXXX")
}
