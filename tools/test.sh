#!/usr/bin/env bash
# Builds the program and runs the whole test suite: the host build (with valgrind's run), the
# armhf build (static, ARMv5TE) under qemu-arm, the arm64 build under qemu-aarch64, the suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time. Each
# build's package tests run lintian. FUZZ_SECONDS sets the fuzzing time (default 60 each; 0 skips
# fuzzing).
#
# Stages overlap where they can. The emulated Pi Zero, the longest stage, has a lane of its own
# from the start, at a higher priority than the rest, whose work would otherwise starve its one
# emulated core: its SD card image is made first, and the board is booted once the armhf suite has
# made the armel package. The cross, sanitized and fuzz builds compile, at a lower priority still,
# while the tests of the build before them run. Every test takes a core or a wait
# slot (tests/CMakeLists.txt): CTest runs as many computing tests at once as the machine has
# cores, and as many waiting ones as its memory holds. A stage that runs beside others keeps its
# output in build-logs/ and shows it whole once it is waited for. The run ends with a table of
# each stage's wall time and of the slowest tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/processes.sh
run_start=$(date +%s)
cores=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
# The oldest node release the suite runs, 6.0.17.1, is not 64-bit clean: it is built as 32-bit x86
# against Debian's i386 libraries (never with gcc-multilib, which apt installs only by removing the
# ARM cross compilers). The arm64 source package build reads arm64's C library for its
# dependencies (dpkg-shlibdeps).
for foreign in i386 arm64; do
  if ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
    if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture "$foreign"; else sudo dpkg --add-architecture "$foreign"; fi
  fi
done
tools/deps.sh cmake make g++ libgtest-dev googletest valgrind clang \
  g++-arm-linux-gnueabi g++-aarch64-linux-gnu qemu-user clang-format lintian systemd procps \
  dpkg-dev gcc xz-utils libminiupnpc-dev libconfig-dev libpcap-dev zlib1g-dev systemd-container \
  mmdebstrap piuparts debootstrap qemu-system-arm cpio e2fsprogs device-tree-compiler \
  direwolf multimon-ng iproute2 util-linux apt-utils gpg gcc-i686-linux-gnu libc6-dev-i386-cross libconfig9:i386 \
  libpcap0.8:i386 debhelper autopkgtest uidmap libc6:arm64
# autopkgtest's unshare backend maps the user's subordinate ids into its throwaway system: the
# user that runs the suite is given a range where it has none, above every range given already.
user=$(id -un)
if ! grep -q "^$user:" /etc/subuid 2>/dev/null || ! grep -q "^$user:" /etc/subgid 2>/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  first=$(cat /etc/subuid /etc/subgid 2>/dev/null |
    awk -F: 'BEGIN { top = 100000 } $2 + $3 > top { top = $2 + $3 } END { print top }')
  range=$first-$((first + 65535))
  $sudo usermod --add-subuids "$range" --add-subgids "$range" "$user"
fi
# The sanitizer and fuzzer runtimes of the clang++ the fuzz build uses, whichever version it is;
# older Debian releases keep them in libclang-common, which clang pulls in.
clang_runtime=libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev
if apt-cache show "$clang_runtime" >/dev/null 2>&1; then tools/deps.sh "$clang_runtime"; fi

logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"

# The wait slots: a waiting test runs a node, pelmirad and the check, some 10 MiB together, and is
# given 64 MiB. At most 48 run at once, whose own work, a few milliseconds a second each, then adds
# up to half a core.
available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
waits=$((available_kib / (64 * 1024)))
if [ "$waits" -gt 48 ]; then waits=48; fi
if [ "$waits" -lt 2 ]; then waits=2; fi
resources=$logs/resources.json
cat >"$resources" <<JSON
{"version": {"major": 1, "minor": 0},
 "local": [{"cpu": [{"id": "cores", "slots": $cores}], "waits": [{"id": "waits", "slots": $waits}]}]}
JSON
# tests NAME CTEST_ARGS...: one build's suite, its output also kept for the table.
tests() {
  local name=$1
  shift
  ctest "$@" -j $((cores + waits)) --resource-spec-file "$resources" --output-on-failure \
    -O "$logs/$name.ctest.log"
}

# Each stage's row of the table: name, seconds from the run's start to its start, wall seconds.
rows=()
row() { # NAME START END
  rows+=("$1|$(($2 - run_start))|$(($3 - $2))")
}
row "what this machine lacked, installed" "$run_start" "$(date +%s)"

# stage NAME COMMAND...: COMMAND in the foreground, its output shown as it comes.
stage() {
  local name=$1 start
  shift
  lanes_failed
  echo "== $name"
  start=$(date +%s)
  run_group "$@"
  row "$name" "$start" "$(date +%s)"
}

# beside NAME COMMAND...: COMMAND in a process group of its own beside the stages that follow, its
# output in build-logs/FILE.log, its start, end and exit status in build-logs/FILE.time, FILE being
# NAME with a hyphen for each run of other characters than letters and digits.
declare -A beside_pids
file_name() {
  printf '%s' "$1" | tr -cs 'A-Za-z0-9' '-'
}
beside() {
  local name=$1 file
  file=$(file_name "$1")
  shift
  set -m
  (
    start=$(date +%s) status=0
    "$@" || status=$?
    echo "$start $(date +%s) $status" >"$logs/$file.time.new"
    mv "$logs/$file.time.new" "$logs/$file.time"
    exit "$status"
  ) >"$logs/$file.log" 2>&1 &
  beside_pids[$name]=$!
  set +m
  groups_started+=("$!")
  echo "== $name: started beside the stages that follow (build-logs/$file.log)"
}

# await NAME: waits for a stage started beside, then shows its output; a failed stage ends the run.
await() {
  local name=$1 file status=0 start end
  file=$(file_name "$1")
  wait "${beside_pids[$name]}" || status=$?
  read -r start end _ <"$logs/$file.time"
  unset "beside_pids[$name]"
  row "$name (beside)" "$start" "$end"
  echo "== $name (ran beside the others, $((end - start)) s)"
  cat "$logs/$file.log"
  if [ "$status" -ne 0 ]; then
    echo "$name failed"
    exit 1
  fi
}

# A stage beside that has failed ends the run before the next stage starts: a board that hangs is
# not waited for until the others end.
lanes_failed() {
  local name file status
  for name in "${!beside_pids[@]}"; do
    file=$(file_name "$name")
    [ -e "$logs/$file.time" ] || continue
    read -r _ _ status <"$logs/$file.time"
    if [ "$status" -ne 0 ]; then await "$name"; fi
  done
}

# The table of where the time went: every stage, then the five slowest tests of every build.
table() {
  local entry name from wall
  echo "== where the time went ($(($(date +%s) - run_start)) s in all, $cores cores, $waits wait slots)"
  printf '%-64s %8s %8s\n' stage "from (s)" "wall (s)"
  for entry in "${rows[@]}"; do
    IFS='|' read -r name from wall <<<"$entry"
    printf '%-64s %8s %8s\n' "$name" "$from" "$wall"
  done
  echo "the five slowest tests:"
  for log in "$logs"/*.ctest.log; do
    sed -n "s|^ *[0-9]*/[0-9]* Test *#[0-9]*: \([^ ]*\).* \([0-9.]*\) sec\$|\2 $(basename "$log" .ctest.log) \1|p" "$log"
  done | sort -rn | awk 'NR <= 5 { printf "%8s s  %-8s %s\n", $1, $2, $3 }'
}

host_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$cores"
}

configure_armhf() {
  cmake --preset armhf >/dev/null
}

# The Pi Zero's lane: its image, which its emulator takes some ten minutes to make, made by the
# armhf suite's own fixture; then, once the armhf suite is over (the board's run makes the armel
# package in the same folder), the board's test.
board() {
  ctest --preset armhf -R '^Board\.MakeThePiZero$' --output-on-failure -O "$logs/image.ctest.log" ||
    return 1
  while [ ! -e "$logs/armhf.done" ]; do sleep 1; done
  tests board --preset armhf -L board
}

# The other builds, at a lower priority than the tests they compile beside, whose waits then keep
# their time.
armhf_build() {
  nice -n 10 cmake --build --preset armhf -j "$cores"
}

other_builds() {
  nice -n 10 cmake --preset arm64 >/dev/null
  nice -n 10 cmake --build --preset arm64 -j "$cores"
  nice -n 10 cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPELMIRAD_SANITIZE=ON >/dev/null
  nice -n 10 cmake --build build-sanitize -j "$cores"
  if [ "$fuzz_seconds" -gt 0 ]; then
    nice -n 10 cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMIRAD_FUZZ=ON -DPELMIRAD_TESTS=OFF >/dev/null
    nice -n 10 cmake --build build-fuzz -j "$cores"
  fi
}

fuzz() {
  local target pid failed=0 pids=() fuzz_targets
  # The targets the build made, as CMakeLists.txt lists them.
  fuzz_targets=$(cd build-fuzz && for binary in fuzz_*; do if [ -x "$binary" ]; then echo "${binary#fuzz_}"; fi; done)
  [ -n "$fuzz_targets" ] || { echo "the fuzz build made no target"; return 1; }
  for target in $fuzz_targets; do
    mkdir -p "build-fuzz/corpus-$target"
    build-fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -artifact_prefix=build-fuzz/ \
      "build-fuzz/corpus-$target" "tests/fuzz/seeds/$target" >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
    started+=($!)
  done
  for pid in "${pids[@]}"; do
    if ! wait "$pid"; then
      failed=1
    fi
  done
  for target in $fuzz_targets; do tail -n 1 "build-fuzz/$target.log"; done
  if [ "$failed" -ne 0 ]; then
    cat build-fuzz/*.log
    echo "fuzzing found a crash: build-fuzz/crash-*"
    return 1
  fi
  echo "fuzzing: no crash"
}

stage "formatting" clang-format --dry-run --Werror src/*/*.cc src/*/*.h src/check/*/*.cc \
  src/check/*/*.h tests/*/*.cc tests/*/*.h
stage "armhf configure" configure_armhf
beside "the Pi Zero: its image, then the armel package on it" board
renice -n 5 -p $$ >/dev/null
stage "host build" host_build
beside "armhf build" armhf_build
stage "host tests" tests host --test-dir build
await "armhf build"
beside "arm64, sanitized and fuzz builds" other_builds
stage "armhf tests (static ARMv5TE, under qemu-arm), but the board" \
  tests armhf --preset armhf -LE board
touch "$logs/armhf.done"
await "arm64, sanitized and fuzz builds"
stage "arm64 tests (under qemu-aarch64)" tests arm64 --preset arm64
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
  tests sanitize --test-dir build-sanitize
if [ "$fuzz_seconds" -gt 0 ]; then
  stage "fuzzing, ${fuzz_seconds}s a target" fuzz
fi
await "the Pi Zero: its image, then the armel package on it"
# The table tells; it never fails the run.
table || echo "(no table: $?)"
