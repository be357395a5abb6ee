#!/usr/bin/env bash
# Debian's lintian finds no error or warning in the build's packages.
# usage: lintian.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-lintian
. "$here/lib.sh"
command -v lintian >/dev/null || { echo "SKIPPED: lintian is not installed"; exit 0; }
debs=("$deb")
[ -f "$build/pelmirad_${version}_armel.deb" ] && [ "$arch" = armhf ] &&
  debs+=("$build/pelmirad_${version}_armel.deb")
for package in "${debs[@]}"; do
  name=$(basename "$package")
  if lintian --fail-on error,warning --tag-display-limit 0 "$package" >"$work/$name.log" 2>&1; then
    ok "lintian $name"
  else
    cat "$work/$name.log"
    not_ok "lintian $name"
  fi
done
finish
