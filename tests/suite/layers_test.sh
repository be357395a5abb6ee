#!/usr/bin/env bash
# The program's rooms are floors of one house: an include of the program's own headers stays in
# its room or points to a room on a lower floor, so no include points up and no circle can form.
# A room is a folder at any depth, src/check/session as much as src/node. Prints the rooms each
# room uses.
# usage: layers_test.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"

# app: pelmirad's entry point and loop, and check: pelmirad-check, side by side on the top floor,
# neither using the other. Inside check, its main.cc is where its two halves meet: the settings
# (reading, rules, the record's making) and the session (seam, recording, framing, steps), beside
# each other; beneath both, the report (output, weights, pelmirad's words, the record, what may be
# shown), and beneath that the node's own rules and words, which the record's rows hold. node: one cycle's exchange; beacon: heard list and beacon lines;
# settings: the settings record and reader; console, system (the seam), text: the shared base.
floor() {
  case $1 in
    app | check) echo 40 ;;
    check/settings | check/session) echo 36 ;;
    check/report) echo 34 ;;
    check/linbpq) echo 32 ;;
    node) echo 30 ;;
    beacon) echo 20 ;;
    settings) echo 10 ;;
    console | system | text) echo 0 ;;
    *) echo "FAIL: $1 is a room of no floor" >&2; return 1 ;;
  esac
}

failed=0
for room in $(find . -type f \( -name '*.h' -o -name '*.cc' \) -printf '%h\n' | sed 's|^\./||' |
  sort -u); do
  own=$(floor "$room")
  used=""
  files=$(find "$room" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cc' \))
  for target in $(grep -ho '^#include "[a-z_/]*/' $files | sed 's/#include "//; s|/$||' |
    sort -u); do
    [ "$target" = "$room" ] && continue
    used="$used $target"
    if [ "$(floor "$target")" -ge "$own" ]; then
      grep -n "^#include \"$target/[a-z_]*\.h\"" $files | sed "s/^/FAIL: points up or sideways: /"
      failed=1
    fi
  done
  echo "$room uses:${used:- nothing}"
done
[ "$failed" = 0 ] && echo "PASS: every include points down"
exit "$failed"
