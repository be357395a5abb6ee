#!/usr/bin/env bash
# Builds the program and runs the whole test suite: the host build (with valgrind's run), the
# armhf build (static, ARMv5TE) under qemu-arm, the arm64 build under qemu-aarch64, the suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time. Each
# build's package tests run lintian. FUZZ_SECONDS sets the fuzzing time (default 60 each; 0 skips
# fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/processes.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
# The oldest node release the suite runs, 6.0.17.1, is not 64-bit clean: it is built as 32-bit x86
# against Debian's i386 libraries (never with gcc-multilib, which apt installs only by removing the
# ARM cross compilers).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
fi
tools/deps.sh cmake make g++ libgtest-dev googletest valgrind clang \
  g++-arm-linux-gnueabi g++-aarch64-linux-gnu qemu-user clang-format lintian systemd procps \
  dpkg-dev gcc xz-utils libminiupnpc-dev libconfig-dev libpcap-dev zlib1g-dev systemd-container \
  mmdebstrap piuparts debootstrap qemu-system-arm cpio e2fsprogs device-tree-compiler \
  direwolf multimon-ng iproute2 util-linux gcc-i686-linux-gnu libc6-dev-i386-cross libconfig9:i386 \
  libpcap0.8:i386
# The sanitizer and fuzzer runtimes of the clang++ the fuzz build uses, whichever version it is;
# older Debian releases keep them in libclang-common, which clang pulls in.
clang_runtime=libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev
if apt-cache show "$clang_runtime" >/dev/null 2>&1; then tools/deps.sh "$clang_runtime"; fi

echo "== formatting"
clang-format --dry-run --Werror src/*/*.cc src/*/*.h tests/*.cc tests/*.h tests/fuzz/*.cc \
  tests/standin/*.cc tests/standin/*.h

echo "== host build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== armhf build (static ARMv5TE) and tests under qemu-arm"
cmake --preset armhf >/dev/null
cmake --build --preset armhf -j "$jobs"
ctest --preset armhf -j "$jobs"

echo "== arm64 build and tests under qemu-aarch64"
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs"
ctest --preset arm64 -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPELMIRAD_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing, ${fuzz_seconds}s a target"
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMIRAD_FUZZ=ON -DPELMIRAD_TESTS=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # The targets the build made, as CMakeLists.txt lists them.
  fuzz_targets=$(cd build-fuzz && for binary in fuzz_*; do if [ -x "$binary" ]; then echo "${binary#fuzz_}"; fi; done)
  [ -n "$fuzz_targets" ] || { echo "the fuzz build made no target"; exit 1; }
  pids=()
  for target in $fuzz_targets; do
    mkdir -p "build-fuzz/corpus-$target"
    build-fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -artifact_prefix=build-fuzz/ \
      "build-fuzz/corpus-$target" "tests/fuzz/seeds/$target" >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
    started+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do
    if ! wait "$pid"; then
      failed=1
    fi
  done
  for target in $fuzz_targets; do tail -n 1 "build-fuzz/$target.log"; done
  if [ "$failed" -ne 0 ]; then
    cat build-fuzz/*.log
    echo "fuzzing found a crash: build-fuzz/crash-*"
    exit 1
  fi
  echo "fuzzing: no crash"
fi
