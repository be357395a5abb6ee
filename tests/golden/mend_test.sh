#!/usr/bin/env bash
# What pelmirad-check --fix writes, for a table of mistakes kept beside this script: NAME.ini,
# mended in a folder of its own, must become the bytes of NAME.mended, and the run must tell
# NAME.told. Each row is then fixed a second time, which must change nothing, and its original
# must be kept beside it byte for byte. No row's output, nor the kept original's name, may hold
# the rows' password or a piece of it.
#   mend_test.sh BUILD_DIR            compare every row with its kept bytes and words
#   mend_test.sh BUILD_DIR --update   keep them as they are now
set -euo pipefail
build=$(cd "$1" && pwd)
update=${2:-}
table=$(cd "$(dirname "$0")/mend" && pwd)
password=Qx7-rn-pw

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelmirad-mend-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=0
fail() {
  echo "FAILED: $name: $*"
  failed=1
}
for ini in "$table"/*.ini; do
  name=$(basename "$ini" .ini)
  station="$scratch/$name"
  mkdir "$station"
  cp "$ini" "$station/pelmirad.ini"
  chmod 600 "$station/pelmirad.ini"
  (cd "$station" && "$build/pelmirad-check" --fix --settings-only >../"$name.out" 2>&1) || true
  sed "s|$station/|./|g" "$scratch/$name.out" >"$scratch/$name.told"
  if [ "$update" = --update ]; then
    cp "$station/pelmirad.ini" "$table/$name.mended"
    cp "$scratch/$name.told" "$table/$name.told"
    continue
  fi
  cmp -s "$table/$name.mended" "$station/pelmirad.ini" ||
    { diff -u --text "$table/$name.mended" "$station/pelmirad.ini" || true; fail "the mended file differs from $name.mended (above)"; }
  diff -u "$table/$name.told" "$scratch/$name.told" || fail "the run differs from $name.told (above)"
  # The original stays beside the mended file, and only where it was mended.
  if cmp -s "$ini" "$station/pelmirad.ini"; then
    [ ! -e "$station/pelmirad.ini.orig" ] || fail "a file left as it was has a kept original"
  else
    cmp -s "$ini" "$station/pelmirad.ini.orig" || fail "the kept original is not the original"
    [ "$(stat -c %a "$station/pelmirad.ini")" = 600 ] || fail "the mended file lost its mode"
  fi
  # A second --fix changes nothing.
  cp "$station/pelmirad.ini" "$scratch/$name.first"
  (cd "$station" && "$build/pelmirad-check" --fix --settings-only >../"$name.again" 2>&1) || true
  cmp -s "$scratch/$name.first" "$station/pelmirad.ini" || fail "a second --fix changed the file"
  grep -q "^nothing mended" "$scratch/$name.again" || fail "a second --fix mended something"
  # Nothing of the password is told, nor kept in a name.
  for piece in "$password" Qx7 rn-pw; do
    if grep -q -- "$piece" "$scratch/$name.out" "$scratch/$name.again" ||
      ls "$station" | grep -q -- "$piece"; then
      fail "the password's \"$piece\" is told"
    fi
  done
  [ -z "$(find "$station" -name '.pelmirad-check.*')" ] || fail "a temporary file is left"
done
exit "$failed"
