#!/usr/bin/env bash
# Runs one beacon cycle of the real program against the node stand-in on loopback and shows where
# the one read of the busy node's reply ends, the program's console, and what the node put on air.
# PELMIRAD_BUILD_DIR names a build to use as it is; without it the script builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/standin/demo_node.sh
build=${PELMIRAD_BUILD_DIR:-}
if [ -z "$build" ]; then
  build=$PWD/build
  tools/deps.sh cmake make g++ libgtest-dev
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target pelmirad pelmirad-check node-standin >/dev/null
fi

make_scratch demo
mkdir "$scratch/station"
start_node "$scratch" "$build/node-standin"
write_settings "$scratch/station" 600

echo "Running pelmirad against the node stand-in on 127.0.0.1:$node_port (one cycle takes 9 s)..."
start_program "$scratch/station" "$build/pelmirad"
wait_cycles "$scratch/station" 1
for _ in $(seq 50); do [ -s "$scratch/transcript" ] && break; sleep 0.1; done

echo
echo "== the heard list as the node sent it; the program reads the first 2000 bytes"
head -c 2000 "$scratch/transcript" | tr -d '\r' | sed -n '/^PEL:/,$p' | sed '$s/$/|<- the read ends here/'
echo  # the read ends inside a line
rest=$(tail -c +2001 "$scratch/transcript" | head -n 1 | tr -d '\r' | sed 's/ *$//')
echo "   (the node's line goes on \"$rest\"; a line cut before its hours is left out)"
echo
echo "== pelmirad console"
tr -d '\r' <"$scratch/station/console.log"
echo "== what the node put on air"
grep 'on air' "$scratch/node.log" || echo "(nothing)"
echo
echo "== pelmirad-check $scratch/station: what pelmirad will do with these settings and this node"
"$build/pelmirad-check" "$scratch/station"
