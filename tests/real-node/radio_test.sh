#!/usr/bin/env bash
# usage: radio_test.sh LINBPQ PELMIRAD PELMIRAD-CHECK
# The node as sysops run it beside a radio: LinBPQ's KISS port over TCP to Dire Wolf, the software
# modem, with no sound card. The stations the node hears are frames that gen_packets made into
# 1200-baud AFSK audio and Dire Wolf demodulated; pelmirad's beacon goes out as Dire Wolf's
# transmit audio, which multimon-ng, a decoder written independently of Dire Wolf, reads back.
# Everything runs in a network namespace of its own that holds only lo.
set -euo pipefail
linbpq=$(realpath "$1") pelmirad=$(realpath "$2") check_program=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${PELMIRAD_RADIO_INSIDE:-}" ]; then
  for tool in direwolf gen_packets multimon-ng; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (Debian's direwolf and multimon-ng)"
      exit 0
    fi
  done
  if ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
    echo "SKIPPED: no unshare or ip to make a private network"
    exit 0
  fi
  if ! unshare --net --map-root-user true 2>/dev/null; then
    echo "SKIPPED: no network namespace can be made here"
    exit 0
  fi
  PELMIRAD_RADIO_INSIDE=1 exec unshare --net --map-root-user "$0" "$@"
fi

. "$here/../support/lib.sh" radio
ip link set lo up
[ "$(ip -o link show | wc -l)" = 1 ] || fail "the private network holds only lo"

readonly password="Qx7-rn-pw"  # a test fixture, not a real secret
readonly rate=22050            # multimon-ng reads AFSK at this rate
kiss_port=8001 telnet_port=8023 http_port=8080

# Dire Wolf: audio in on its standard input, transmit audio into a raw file through an ALSA file
# plugin over the null device, KISS over TCP for the node.
cat >"$work/asound.conf" <<EOF
pcm.txfile {
  type file
  slave.pcm { type null }
  file "$work/tx.raw"
  format "raw"
}
EOF
cat >"$work/direwolf.conf" <<EOF
ADEVICE stdin txfile
ARATE $rate
ACHANNELS 1
CHANNEL 0
MYCALL N0CALL
MODEM 1200
KISSPORT $kiss_port
AGWPORT 0
EOF

mkdir "$work/node"
cat >"$work/node/bpq32.cfg" <<EOF
SIMPLE
NODECALL=MB7NAA
NODEALIAS=AANODE
LOCATOR=NONE
IDINTERVAL=0
BTINTERVAL=0
NODEMAPSERVER=127.0.0.1
CHATMAPSERVER=127.0.0.1

PORT
 PORTNUM=1
 ID=Dire Wolf
 TYPE=ASYNC
 PROTOCOL=KISS
 IPADDR=127.0.0.1
 TCPPORT=$kiss_port
 CHANNEL=A
 QUALITY=0
ENDPORT

PORT
 PORTNUM=2
 ID=Telnet
 DRIVER=TELNET
 CONFIG
 TCPPORT=$telnet_port
 HTTPPORT=$http_port
 USER=sysop,$password,M0AAA,,SYSOP
ENDPORT
EOF

# Dire Wolf's receive clock runs on its input, and it waits for a clear channel by that clock
# before it transmits: it is fed audio in real time for as long as it runs, the frames of
# $work/inject.raw when there are any, silence otherwise.
feed() {
  while :; do
    if [ -f "$work/inject.raw" ]; then
      mv "$work/inject.raw" "$work/injecting.raw"
      cat "$work/injecting.raw"
      rm -f "$work/injecting.raw"
    fi
    head -c $((rate / 10 * 2)) /dev/zero
    sleep 0.1
  done
}
set -m
(feed | ALSA_CONFIG_PATH="$work/asound.conf" direwolf -c "$work/direwolf.conf" -t 0 - \
  >"$work/direwolf.log" 2>&1) &
groups_started+=($!)
(cd "$work/node" && exec "$linbpq" >"$work/node/node.log" 2>&1) &
groups_started+=($!)
set +m

# The node's KISS port attaches some 10 s after it starts; audio before that never reaches it.
for _ in $(seq 120); do
  grep -q "Attached to KISS TCP client" "$work/direwolf.log" 2>/dev/null && break
  sleep 0.5
done
check "the node's KISS port attaches to Dire Wolf" grep -q "Attached to KISS TCP client" \
  "$work/direwolf.log"
shown_if_failed "$work/direwolf.log" "$work/node/node.log"
[ "$last_failed" = 0 ] || finish

# Heard on air, oldest first: a station direct, one via a digipeater, one more, and the station's
# own beacon repeated back by the digipeater.
cat >"$work/heard.txt" <<'EOF'
G4ABC>ID:heard direct
M0XYZ-2>ID,MB7DIG*:heard via the digipeater
2E0QRS-9>CQ:heard direct
M0AAA-2>ID,MB7DIG*:the station's own beacon, repeated
EOF
gen_packets -r "$rate" -o "$work/heard.wav" "$work/heard.txt" >"$work/gen_packets.log" 2>&1
tail -c +45 "$work/heard.wav" >"$work/inject.raw"  # the samples after the WAV header
for _ in $(seq 60); do
  [ "$(grep -c 'audio level' "$work/direwolf.log")" -ge 4 ] && break
  sleep 0.5
done
check "Dire Wolf demodulates the four stations" \
  test "$(grep -c 'audio level' "$work/direwolf.log")" -ge 4
shown_if_failed "$work/direwolf.log"
sleep 2  # the node takes what it hears into its list in its own time

mkdir "$work/station"
printf '%s\n' "# pelmirad settings" M0AAA sysop "$password" 127.0.0.1 "$telnet_port" 1 3600 ID \
  MB7DIG 3 >"$work/station/pelmirad.ini"
chmod 0600 "$work/station/pelmirad.ini"
readonly calls="2E0QRS-9 M0XYZ-2 G4ABC "  # newest first, its own call left out

# The check agrees: no error, and the beacon it shows is the one that goes on air.
status=0
"$check_program" "$work/station" >"$work/check.out" 2>&1 || status=$?
check "pelmirad-check finds no error" [ "$status" = 0 ]
shown_if_failed "$work/check.out"
check "pelmirad-check shows the unproto line" grep -qxF '    "unproto 1 ID v MB7DIG\r"' \
  "$work/check.out"
check "pelmirad-check shows the calls line" grep -qxF "    \"$calls\\r\\n\"" "$work/check.out"
shown_if_failed "$work/check.out"
check_not "pelmirad-check shows no piece of the password" grep -q "Qx7-\|rn-p" "$work/check.out"
sleep 2
check_not "pelmirad-check puts nothing on air" test -s "$work/tx.raw"

# One cycle of pelmirad, then its beacon, decoded from the transmit audio.
(cd "$work/station" && exec "$pelmirad" >"$work/pelmirad.out" 2>&1) &
pelmirad_pid=$!
started+=("$pelmirad_pid")
for _ in $(seq 60); do
  grep -q "Sleeping" "$work/pelmirad.out" && break
  sleep 0.5
done
kill "$pelmirad_pid" 2>/dev/null || true
check "pelmirad runs its cycle" grep -q "Sleeping" "$work/pelmirad.out"
decoded=""
for _ in $(seq 60); do
  if [ -s "$work/tx.raw" ]; then
    decoded=$(multimon-ng -q -a AFSK1200 -t raw "$work/tx.raw" 2>/dev/null || true)
    [[ $decoded == *AFSK1200:* ]] && break
  fi
  sleep 0.5
done
printf '%s\n' "$decoded" >"$work/decoded.txt"
header=$(grep -m1 '^AFSK1200: fm ' "$work/decoded.txt" || true)
matches() { [[ $1 == $2 ]]; } # TEXT PATTERN
text=$(grep -m1 -A1 '^AFSK1200: fm ' "$work/decoded.txt" | sed -n 2p || true)
check "one frame decoded from Dire Wolf's audio" \
  test "$(grep -c '^AFSK1200: fm ' "$work/decoded.txt")" = 1
shown_if_failed "$work/decoded.txt" "$work/pelmirad.out" "$work/direwolf.log"
check "its source is the session's call" matches "$header" "AFSK1200: fm M0AAA-0 *"
check "its destination is UI" matches "$header" "* to ID-0 *"
check "its path is DIGI" matches "$header" "* via MB7DIG-0 UI*"
check "it is a UI frame with no layer 3" matches "$header" "* pid=F0"
check "its text is the calls line, the selection from what the node heard" \
  [ "$(printf '%s' "$text" | tr -d '\r')" = "$calls" ]
shown_if_failed "$work/decoded.txt"
finish
