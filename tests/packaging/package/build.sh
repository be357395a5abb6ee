#!/usr/bin/env bash
# Makes the build's Debian package, and for the static armhf build the armel one too, which the
# other package tests and the board test check.
# usage: build.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
build=$(cd "$1" && pwd) arch=$2
. "$(dirname "$0")/../../support/lib.sh" package-build
cmake --build "$build" --target package >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack makes the package"; }
ok "cpack makes the package"
check "cpack prints no password placeholder" sh -c "! grep -q CHANGE-ME '$work/cpack.log'"
if [ "$arch" = armhf ] && ! readelf -l "$build/pelmirad" | grep -q INTERP; then
  cmake --build "$build" --target package-armel >"$work/cpack-armel.log" 2>&1 ||
    { cat "$work/cpack-armel.log"; fail "cpack makes the armel package"; }
  ok "cpack makes the armel package"
fi
finish
