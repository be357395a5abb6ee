#!/usr/bin/env bash
# tools/test.sh, the suite's own run, as CI runs it through .ci/run, on commands that stand in for
# the builds and CTest: it stops every lane and process it started when a stage fails and when it
# is interrupted as by Ctrl-C, and its table of where the time went never changes its status. The
# Pi Zero's lane runs its emulator as the board's scripts do, under timeout, which puts it in a
# process group of its own.
# usage: suite_run_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
. "$(dirname "$0")/../support/lib.sh" suite-run
tree=$work/tree
mkdir -p "$tree/tools" "$tree/.ci" "$work/bin"
cp "$source_dir/tools/test.sh" "$source_dir/tools/processes.sh" "$tree/tools/"
cp "$source_dir/.ci/run" "$tree/.ci/"
printf '#!/bin/sh\nexit 0\n' >"$tree/tools/deps.sh"
chmod +x "$tree/tools/deps.sh"

# The stand-ins, first on PATH. Each CTest run does what FAKE tells for its arguments.
for tool in cmake clang-format; do printf '#!/bin/sh\nexit 0\n' >"$work/bin/$tool"; done
printf '#!/bin/sh\necho i386\n' >"$work/bin/dpkg"
printf '#!/bin/sh\necho 14\n' >"$work/bin/clang++"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/apt-cache"
cat >"$work/bin/ctest" <<'CTEST'
#!/usr/bin/env bash
set -euo pipefail
args=" $* "
log=$(sed -n 's/.* -O \([^ ]*\) .*/\1/p' <<<"$args")
case $args in
  *Board*MakeThePiZero*)
    if [ "$FAKE" = success ]; then exit 0; fi
    # The emulator, as boot.sh starts it.
    touch "$FAKE_DIR/board-started"
    timeout 1800 sleep 1801 || exit 1 ;;
  *"--test-dir build "*)
    while [ ! -e "$FAKE_DIR/board-started" ] && [ "$FAKE" != success ]; do sleep 0.1; done
    case $FAKE in
      fail) exit 1 ;;
      interrupted) touch "$FAKE_DIR/host-tests"; sleep 1802 ;;
    esac
    # More rows than a pipe holds, sorted.
    for i in $(seq 4000); do
      printf '%4d/4000 Test #%d: Some.Test%d ......   Passed    %d.%02d sec\n' "$i" "$i" "$i" \
        $((i / 100)) $((i % 100))
    done >"$log" ;;
esac
exit 0
CTEST
chmod +x "$work/bin"/*

# run NAME FAKE: the suite's run, in a session of its own, its mark in $work/NAME.mark; sets pid.
run() {
  mkdir -p "$work/$1"
  rm -rf "$tree/build-logs"
  echo "SUITE_RUN_TEST_$1_$$" >"$work/$1.mark"
  # Started in the background, it would ignore SIGINT, as a run from a terminal does not.
  setsid env --default-signal=INT "SUITE_RUN_TEST_$1_$$=1" PATH="$work/bin:$PATH" FAKE="$2" FAKE_DIR="$work/$1" \
    FUZZ_SECONDS=0 bash "$tree/.ci/run" >"$work/$1.log" 2>&1 &
  pid=$!
  started+=("$pid")
}

# left NAME: the processes that still carry the run's mark.
left() {
  env -u "$(cat "$work/$1.mark")" grep -lzxF "$(cat "$work/$1.mark")=1" /proc/[0-9]*/environ \
    2>/dev/null || true
}

# ended NAME SECONDS: waits for the run to end; sets status.
ended() {
  local _
  status=timeout
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      return 0
    fi
    sleep 0.1
  done
  cat "$work/$1.log"
}

failed() { [ "$status" != 0 ] && [ "$status" != timeout ]; }

# nothing_left NAME: within a few seconds of its end, no process of the run is left.
nothing_left() {
  local _
  for _ in $(seq 20); do
    [ -z "$(left "$1")" ] && break
    sleep 0.1
  done
  check "$1: no process of the run is left" [ -z "$(left "$1")" ]
  if [ "$last_failed" = 1 ]; then
    for environ in $(left "$1"); do ps -o pid=,pgid=,args= -p "$(basename "$(dirname "$environ")")"; done
  fi
}

wait_file() { # FILE SECONDS
  local _
  for _ in $(seq $(($2 * 10))); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

run success success
ended success 60
check "a run whose stages pass ends well" [ "$status" = 0 ]
check "its table shows the slowest test first, below a table longer than a pipe holds" \
  grep -Eq '^ +39.99 s  host +Some.Test3999$' "$work/success.log"
check "and five of them" [ "$(grep -c ' s  host  *Some.Test' "$work/success.log")" = 5 ]
shown_if_failed "$work/success.log"
nothing_left success

run fail fail
check "the failing run's board lane has started its emulator" wait_file "$work/fail/board-started" 30
ended fail 30
check "a run that fails in its host stage ends at once, and fails" failed
shown_if_failed "$work/fail.log"
nothing_left fail

run interrupted interrupted
check "the interrupted run's host tests are running" wait_file "$work/interrupted/host-tests" 30
kill -INT "$pid"
ended interrupted 30
check "a run interrupted as by Ctrl-C ends at once, and fails" failed
shown_if_failed "$work/interrupted.log"
nothing_left interrupted
finish
