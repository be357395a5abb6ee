#!/usr/bin/env bash
# The check's whole report, for the suite's main settings files against the busy demo node, is
# kept beside this script: NAME.ini, with @PORT@ for the node's port, checked in a folder of its
# own with the options of NAME.args, gives NAME.report. A change of wording shows as a diff here.
# The node's port and the times in milliseconds are the only parts of a report that vary, and are
# written @PORT@ and N ms.
#   golden_test.sh BUILD_DIR            compare every report with its kept one
#   golden_test.sh BUILD_DIR --update   keep the reports as they are now
set -euo pipefail
build=$(cd "$1" && pwd)
update=${2:-}
golden=$(cd "$(dirname "$0")" && pwd)
. "$golden/../standin/demo_node.sh"

make_scratch golden
start_node "$scratch" "$build/node-standin"

failed=0
for ini in "$golden"/*.ini; do
  name=$(basename "$ini" .ini)
  station="$scratch/$name"
  mkdir "$station"
  sed "s/@PORT@/$node_port/" "$ini" >"$station/pelmirad.ini"
  chmod 600 "$station/pelmirad.ini"
  args=()
  if [ -e "$golden/$name.args" ]; then read -r -a args <"$golden/$name.args"; fi
  (cd "$station" && "$build/pelmirad-check" "${args[@]}" >report 2>&1) || true
  sed -E "s/\\b$node_port\\b/@PORT@/g; s/[0-9]+ ms\\b/N ms/g" "$station/report" >"$station/told"
  if [ "$update" = --update ]; then
    cp "$station/told" "$golden/$name.report"
    continue
  fi
  if ! diff -u "$golden/$name.report" "$station/told"; then
    echo "FAILED: $name: the report differs from $name.report (above)"
    failed=1
  fi
  # Each finding's first line fits a terminal of 100 columns.
  if awk 'length($0) > 100 && /^\.\/pelmirad\.ini(:[0-9]+)?: (error|warning|note): /' \
    "$station/told" | grep .; then
    echo "FAILED: $name: a finding's first line is longer than 100 columns (above)"
    failed=1
  fi
done
exit "$failed"
