#!/usr/bin/env bash
# The static armhf build makes the armel package for Debian's own Pi Zero and Pi 1 images too:
# the same files, the same control fields but the architecture.
# usage: armel.sh BUILD_DIR armhf ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-armel
. "$here/lib.sh"
unpack

armel="$build/pelmirad_${version}_armel.deb"
[ -f "$armel" ] || fail "there is an armel package $armel"
check "armel: its architecture" [ "$(dpkg-deb -f "$armel" Architecture)" = armel ]
check "armel: armhf's other control fields" \
  diff <(dpkg-deb -f "$deb" | grep -v '^Architecture:') <(dpkg-deb -f "$armel" | grep -v '^Architecture:')
mkdir "$work/armel"
dpkg-deb -x "$armel" "$work/armel"
check "armel: armhf's files" diff -r "$work/tree" "$work/armel"
finish
