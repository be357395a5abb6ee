#!/usr/bin/env bash
# The program's rooms are floors of one house: an include of the program's own headers stays in
# its room or points to a room on a lower floor, so no include points up and no circle can form.
# Prints the rooms each room uses.
# usage: layers_test.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"

# app: pelmirad's entry point and loop, and check: pelmirad-check, side by side on the top floor,
# neither using the other; node: one cycle's exchange; beacon: heard list and beacon lines;
# settings: the settings record and reader; console, system (the seam), text: the shared base.
floor() {
  case $1 in
    app | check) echo 4 ;;
    node) echo 3 ;;
    beacon) echo 2 ;;
    settings) echo 1 ;;
    console | system | text) echo 0 ;;
    *) echo "FAIL: $1 is a room of no floor" >&2; return 1 ;;
  esac
}

failed=0
for room in */; do
  room=${room%/}
  own=$(floor "$room")
  used=""
  for target in $(grep -ho '^#include "[a-z_]*/' "$room"/* | sed 's/#include "//; s|/$||' | sort -u); do
    [ "$target" = "$room" ] && continue
    used="$used $target"
    if [ "$(floor "$target")" -ge "$own" ]; then
      grep -n "^#include \"$target/" "$room"/* | sed "s/^/FAIL: points up or sideways: /"
      failed=1
    fi
  done
  echo "$room uses:${used:- nothing}"
done
[ "$failed" = 0 ] && echo "PASS: every include points down"
exit "$failed"
