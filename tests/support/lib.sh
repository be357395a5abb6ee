# shellcheck shell=bash
# Sourced by every shell test, after `set -euo pipefail`. It gives the test:
# - one scratch folder, $work, removed on every way out (KEEP=1 keeps it);
# - every process added to `started` stopped on every way out (tools/processes.sh);
# - checks reported by name, "ok NAME" or "not ok NAME", and as the last line "PASS: N checks" or
#   "FAIL: K of N checks", with the exit status to match.
# `check NAME COMMAND...` runs a check and goes on either way, `shown_if_failed FILE` then shows
# what explains a failure; `fail MESSAGE` is a failed check the rest of the test cannot go on
# from; `finish` ends the test.
# usage: . tests/support/lib.sh NAME

test_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The suite's own folder, tests/.
tests_dir=$(cd "$test_lib_dir/.." && pwd)
. "$tests_dir/../tools/processes.sh"
make_scratch "$1"
work=$scratch
checks=0
failures=0
last_failed=0

ok() {
  checks=$((checks + 1))
  last_failed=0
  echo "ok $*"
}

not_ok() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  last_failed=1
  echo "not ok $*"
}

# check NAME COMMAND...: ok when COMMAND succeeds.
check() {
  local name=$1
  shift
  if "$@"; then ok "$name"; else not_ok "$name"; fi
}

# check_not NAME COMMAND...: ok when COMMAND fails.
check_not() {
  local name=$1
  shift
  if "$@"; then not_ok "$name"; else ok "$name"; fi
}

# shown_if_failed FILE...: the files, when the last check failed.
shown_if_failed() {
  if [ "$last_failed" = 1 ]; then cat "$@"; fi
}

finish() {
  if [ "$failures" = 0 ] && [ "$checks" -gt 0 ]; then
    echo "PASS: $checks checks"
    exit 0
  fi
  echo "FAIL: $failures of $checks checks"
  exit 1
}

fail() {
  not_ok "$*"
  finish
}
