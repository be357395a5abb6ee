#!/bin/bash
# Runs inside the booted container, as a unit of its systemd: installs the package beside a real
# node under its own linbpq.service and checks, as a sysop meets them, the service, its
# instances, its sandbox, its stop and restart, its skipped instances, the first beacon after a
# late node, the upgrade and the package's removal. In the container the package comes with apt
# from the signed repositories in /test/www, served over HTTP on loopback, and one signed by
# another key is refused; on the emulated board, which has no apt, dpkg installs it. Prints
# "ok NAME" or "not ok NAME" a check, and "PASS" or "FAIL" last.
set -u
test_dir=/test
password=Qx7-sd-pw  # a test fixture, not a real secret
# On the emulated board only the first checks run, and everything takes its time.
scope=$(cat "$test_dir/scope" 2>/dev/null || echo container)
slow=1
[ "$scope" = board ] && slow=8
failed=0
ok() { echo "ok $*"; }
bad() { echo "not ok $*"; failed=1; }
check() { # NAME COMMAND...: ok when the command succeeds
  local name=$1
  shift
  if "$@"; then ok "$name"; else bad "$name"; fi
}
file_list() { # every file and link of the tree but those of the running system, of apt and the
  # sysop's apt source, and the fixture
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/log -o -path /var/lib/systemd -o -path /var/cache -o -path /var/lib/dpkg \
    -o -path /var/lib/apt -o -path /etc/apt \
    -o -path /opt/linbpq -o -path "$test_dir" -o -path /var/tmp \) -prune -o \
    \( -type f -o -type l \) -print | grep -v -e '^/etc/\(passwd\|group\|shadow\|gshadow\)-$' |
    grep -v '^/etc/systemd/system/\(linbpq\|multi-user.target.wants/linbpq\)' | sort
}
port_open() { ss -ltn "( sport = :$1 )" | grep -q LISTEN; }
wait_port() { # PORT SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do port_open "$1" && return 0; sleep 0.1; done
  return 1
}
heard_line() { # AGE_S COUNT CALL: a line of the node's MHSave.txt
  local heard=$(($(date +%s) - $1))
  printf '%d %6d %-10s  %s |%s|\n' "$heard" "$2" "$3" "$(date -u -d "@$heard" '+%b %d %H:%M:%S')" "" ""
}
frame_on() { # AIR_PORT SECONDS: the first frame the node puts on that port's air
  "$test_dir/ax25-air" "$1" "$2"
}
state() { systemctl show -p ActiveState --value "$1"; }

file_list >"$test_dir/before.list"

# The node as a sysop runs it: port 1 and port 4 radio (AXIP to this loopback), port 2 telnet.
mkdir -p /opt/linbpq
cp "$test_dir/linbpq" /opt/linbpq/
cat >/opt/linbpq/bpq32.cfg <<CFG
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
 ID=2 m
 DRIVER=BPQAXIP
 QUALITY=0
 CONFIG
 UDP 10093
 MAP ID 127.0.0.1 UDP 10090
ENDPORT

PORT
 PORTNUM=2
 ID=Telnet
 DRIVER=TELNET
 CONFIG
 TCPPORT=8010
 USER=sysop,$password,M0AAA,,SYSOP
ENDPORT

PORT
 PORTNUM=4
 ID=70 cm
 DRIVER=BPQAXIP
 QUALITY=0
 CONFIG
 UDP 10094
 MAP ID 127.0.0.1 UDP 10091
ENDPORT
CFG
{
  echo "Port:1"
  heard_line 600 3 G4ABC
  heard_line 1200 5 M0XYZ-3
  echo "Port:4"
  heard_line 900 2 G7UHF
} >/opt/linbpq/MHSave.txt
node_unit() { # DELAY: the sysop's unit for the node, which opens its port DELAY s after it starts
  cat >/etc/systemd/system/linbpq.service <<UNIT
[Unit]
Description=LinBPQ packet node
After=network.target
[Service]
WorkingDirectory=/opt/linbpq
ExecStart=/bin/sh -c 'sleep $1; exec /opt/linbpq/linbpq'
Restart=on-failure
[Install]
WantedBy=multi-user.target
UNIT
  systemctl daemon-reload
}
node_unit 0
systemctl enable --now linbpq.service >/dev/null 2>&1
check "the node opens its telnet port" wait_port 8010 $((20 * slow))

# The project's repository over HTTP, as the README sets it up: its key, then its source. The
# container has no network, so the repository is apt's only source.
repository=8088
if [ "$scope" != board ]; then
  "$test_dir/http-files" "$test_dir/www" "$repository" &
  http=$!
  trap 'kill "$http" 2>/dev/null' EXIT
  check "the repository is served" wait_port "$repository" 10
  rm -f /etc/apt/sources.list
  install -d -m 0755 /etc/apt/keyrings
  install -m 0644 "$test_dir/www/first/pelmirad-archive-keyring.gpg" /etc/apt/keyrings/pelmirad.gpg
  publish() { # NAME: the repository the project's address serves
    ln -sfn "$1" "$test_dir/www/pelmirad"
  }
  publish first
  cat >/etc/apt/sources.list.d/pelmirad.sources <<SOURCES
Types: deb
URIs: http://127.0.0.1:$repository/pelmirad/
Suites: ./
Signed-By: /etc/apt/keyrings/pelmirad.gpg
SOURCES
fi

# Installed: the user is there, nothing runs, nothing is enabled.
if [ "$scope" = board ]; then
  dpkg -i "$test_dir/pelmirad.deb" >"$test_dir/dpkg.log" 2>&1 || { cat "$test_dir/dpkg.log"; bad "dpkg -i"; }
else
  { apt-get update && apt-get install -y pelmirad; } </dev/null >"$test_dir/apt.log" 2>&1 ||
    { cat "$test_dir/apt.log"; bad "apt-get install pelmirad"; }
  check "apt installed it from the repository ($(dpkg-query -W -f='${Version}' pelmirad 2>&1))" \
    sh -c "grep -q 'http://127.0.0.1:$repository/pelmirad ./ pelmirad' '$test_dir/apt.log'"
fi
check "the service user exists" id pelmirad
check "nothing runs unconfigured" [ "$(state pelmirad.service)" = inactive ]
check "nothing is enabled" [ "$(systemctl is-enabled pelmirad.service)" = disabled ]

# On the emulated board a cycle's one read can miss a list that the node, starved of the host's
# time, sends late: the next cycle comes a minute on, within the wait for a frame.
pause=3600
[ "$scope" = board ] && pause=60
settings() { # MHPORT: a good settings file for that radio port
  printf 'M0AAA\nsysop\n%s\n127.0.0.1\n8010\n%s\n%s\nID\nNULL\n3\n' "$password" "$1" "$pause"
}
settings 1 >/etc/pelmirad/pelmirad.ini

# A real frame on air, field by field.
frame_on 10090 $((40 * slow)) >"$test_dir/frame1" &
catcher=$!
systemctl enable --now pelmirad.service >/dev/null 2>&1
wait $catcher
check "a frame on port 1: $(cat "$test_dir/frame1")" \
  grep -qx 'FRAME src=M0AAA dst=ID via=- fcs=good info=G4ABC M0XYZ-3 \\r' "$test_dir/frame1"
# Where none came, what pelmirad and the node said tells why.
if [ "$failed" = 1 ]; then
  journalctl -u pelmirad.service -u linbpq.service --no-pager -o short-monotonic | tail -n 40
fi

# The sandbox, read from the running service.
pid=$(systemctl show -p MainPID --value pelmirad.service)
status=/proc/$pid/status
check "it runs as pelmirad" [ "$(awk '/^Uid:/ { print $2 }' "$status")" = "$(id -u pelmirad)" ]
check "NoNewPrivs" grep -q '^NoNewPrivs:[[:space:]]*1$' "$status"
check "seccomp filters its system calls" grep -q '^Seccomp:[[:space:]]*2$' "$status"
check "it has no capabilities" grep -q '^CapEff:[[:space:]]*0*$' "$status"
check "no bounding capabilities" grep -q '^CapBnd:[[:space:]]*0*$' "$status"
check "/ is read-only" awk '$5 == "/" { if ($6 ~ /(^|,)ro(,|$)/) found = 1 } END { exit !found }' \
  "/proc/$pid/mountinfo"
check "/proc is hidden" grep -Eq ' /proc .*(hidepid=invisible|hidepid=2).*subset=pid|subset=pid.*hidepid=(invisible|2)' \
  "/proc/$pid/mountinfo"
live=$(systemd-analyze security pelmirad.service 2>/dev/null | sed -n 's/.*Overall exposure level for pelmirad.service: \([0-9.]*\).*/\1/p')
offline=$(systemd-analyze security --offline=true /usr/lib/systemd/system/pelmirad.service 2>/dev/null |
  sed -n 's/.*Overall exposure level for pelmirad.service: \([0-9.]*\).*/\1/p')
echo "exposure: live $live, offline $offline"
check "the live exposure is no worse than the offline one" \
  awk -v l="$live" -v o="$offline" 'BEGIN { exit !(l != "" && o != "" && l <= o) }'

if [ "$scope" = board ]; then
  if [ "$failed" = 0 ]; then echo PASS; else echo FAIL; fi
  exit "$failed"
fi

# An instance on the second radio port.
mkdir /etc/pelmirad/radio4
settings 4 >/etc/pelmirad/radio4/pelmirad.ini
chown root:pelmirad /etc/pelmirad/radio4/pelmirad.ini
chmod 0640 /etc/pelmirad/radio4/pelmirad.ini
frame_on 10091 40 >"$test_dir/frame4" &
catcher=$!
systemctl enable --now pelmirad@radio4.service >/dev/null 2>&1
wait $catcher
check "an instance's frame on port 4: $(cat "$test_dir/frame4")" \
  grep -qx 'FRAME src=M0AAA dst=ID via=- fcs=good info=G7UHF \\r' "$test_dir/frame4"

# Stop ends it at once and leaves the node no session; a killed pelmirad comes back.
start=$(date +%s%N)
systemctl stop pelmirad.service
check "stop takes under 3 s" [ $((($(date +%s%N) - start) / 1000000)) -lt 3000 ]
check "the node is left no session" \
  sh -c '! ss -tn state established "( dport = :8010 )" | grep -q 127.0.0.1'
systemctl start pelmirad.service
sleep 2
old=$(systemctl show -p MainPID --value pelmirad.service)
kill -9 "$old"
restarted=0
for ((i = 0; i < 45; i++)); do
  new=$(systemctl show -p MainPID --value pelmirad.service)
  if [ "$new" != 0 ] && [ "$new" != "$old" ] && [ "$(state pelmirad.service)" = active ]; then
    restarted=1
    break
  fi
  sleep 1
done
check "a killed pelmirad is restarted" [ "$restarted" = 1 ]

# Instances that are not ready are skipped, not failed, with the check's reason in the journal.
mkdir /etc/pelmirad/nosettings
mkdir /etc/pelmirad/placeholders
cp /usr/share/pelmirad/pelmirad.ini /etc/pelmirad/placeholders/
mkdir /etc/pelmirad/unreadable
settings 1 >/etc/pelmirad/unreadable/pelmirad.ini
chmod 0600 /etc/pelmirad/unreadable/pelmirad.ini
mkdir /etc/pelmirad/moved
settings 1 | sed '3i\\' >/etc/pelmirad/moved/pelmirad.ini
chown root:pelmirad /etc/pelmirad/moved/pelmirad.ini
chmod 0640 /etc/pelmirad/moved/pelmirad.ini
mkdir -m 0700 /etc/pelmirad/closed
settings 1 >/etc/pelmirad/closed/pelmirad.ini
skipped() { # INSTANCE REASON
  systemctl start "pelmirad@$1.service" >/dev/null 2>&1
  sleep 0.5
  local result
  result="$(state "pelmirad@$1.service") $(systemctl show -p Result --value "pelmirad@$1.service")"
  check "pelmirad@$1 is skipped, not failed ($result)" [ "$result" = "inactive success" ]
  check "pelmirad@$1's journal says why" \
    sh -c "journalctl -u pelmirad@$1.service --no-pager | grep -qF -- \"\$0\"" "$2"
}
skipped nosettings 'error: cannot read the settings file /etc/pelmirad/nosettings/pelmirad.ini: No such file or directory'
skipped placeholders ':17: error: MYCALL: still the packaged N0CALL'
# The empty line moves the pause too: as pelmirad reads it, a beacon every second.
skipped moved ':3: error: PASSWD: an empty line is taken as this value'
skipped unreadable 'error: cannot read the settings file /etc/pelmirad/unreadable/pelmirad.ini: Permission denied'
skipped missing 'error: cannot read the settings folder /etc/pelmirad/missing: No such file or directory'
skipped closed 'error: cannot read the settings file /etc/pelmirad/closed/pelmirad.ini: Permission denied'
# Any other finding reaches the journal, and pelmirad starts: with a pause written with a stray
# letter, it still beacons.
started() { # INSTANCE FINDING
  systemctl start "pelmirad@$1.service" >/dev/null 2>&1
  check "pelmirad@$1 starts ($(state "pelmirad@$1.service"))" [ "$(state "pelmirad@$1.service")" = active ]
  check "pelmirad@$1's journal holds the finding" \
    sh -c "journalctl -u pelmirad@$1.service --no-pager | grep -qF -- \"\$0\"" "$2"
}
systemctl stop pelmirad@radio4.service
mkdir /etc/pelmirad/noted
settings 4 | sed 's/^3600$/3600x/' >/etc/pelmirad/noted/pelmirad.ini
chown root:pelmirad /etc/pelmirad/noted/pelmirad.ini
chmod 0640 /etc/pelmirad/noted/pelmirad.ini
frame_on 10091 40 >"$test_dir/frame-noted" &
catcher=$!
started noted ':7: warning: SLEEPPERIOD: "3600x" is read as 3600 seconds'
wait $catcher
check "and beacons: $(cat "$test_dir/frame-noted")" \
  grep -qx 'FRAME src=M0AAA dst=ID via=- fcs=good info=G7UHF \\r' "$test_dir/frame-noted"
systemctl stop pelmirad@noted.service
# A refused connect reaches the journal as one console line, whole and in order: an instance on
# a port where nothing listens, started at once, without the wait for the node's port.
mkdir /etc/pelmirad/refused
settings 1 | sed 's/^8010$/8011/' >/etc/pelmirad/refused/pelmirad.ini
chown root:pelmirad /etc/pelmirad/refused/pelmirad.ini
chmod 0640 /etc/pelmirad/refused/pelmirad.ini
mkdir -p /etc/systemd/system/pelmirad@refused.service.d
printf '[Service]\nExecStartPre=\n' >/etc/systemd/system/pelmirad@refused.service.d/now.conf
systemctl daemon-reload
systemctl start pelmirad@refused.service >/dev/null 2>&1
refused_line() {
  journalctl -u pelmirad@refused.service --no-pager -o cat |
    grep -qx 'Socket created - connect failed. Error: Connection refused'
}
for _ in $(seq 50); do refused_line && break; sleep 0.2; done
check "a refused connect is one journal line" refused_line
refused_line || journalctl -u pelmirad@refused.service --no-pager -o cat
systemctl stop pelmirad@refused.service
rm -r /etc/systemd/system/pelmirad@refused.service.d /etc/pelmirad/refused
systemctl daemon-reload
check "the password is nowhere in the journal" \
  sh -c "! journalctl --no-pager | grep -qF -- '$password'"

# The first beacon after a boot, with a node that opens its port 20 s after its unit started:
# both started in one transaction, as a boot does.
systemctl stop pelmirad.service pelmirad@radio4.service linbpq.service
node_unit 20
frame_on 10090 150 >"$test_dir/frame-boot" &
catcher=$!
started=$(date +%s%N)
systemctl start linbpq.service pelmirad.service
wait_port 8010 150
opened=$(date +%s%N)
wait $catcher
caught=$(date +%s%N)
echo "first beacon: the node's port opened $(((opened - started) / 1000000)) ms after the start," \
  "the beacon went out $(((caught - opened) / 1000000)) ms after that"
check "the first beacon after a late node: $(cat "$test_dir/frame-boot")" \
  grep -q '^FRAME src=M0AAA dst=ID' "$test_dir/frame-boot"
check "it went out within one cycle of the port opening" [ $(((caught - opened) / 1000000)) -le 15000 ]

# An upgrade to the next release keeps the sysop's settings, asks nothing, keeps their owner and
# mode, leaves the enabled unit enabled, and restarts the service and its running instances on
# the new executable, which beacons. It is published in the repository and arrives with
# apt-get upgrade.
systemctl start pelmirad@radio4.service
sleep 1
cp /etc/pelmirad/pelmirad.ini "$test_dir/settings.before"
mode_before=$(stat -c '%U:%G %a' /etc/pelmirad/pelmirad.ini)
frame_on 10090 60 >"$test_dir/frame-upgrade" &
catcher=$!
publish next
{ apt-get update && apt-get upgrade -y; } </dev/null >"$test_dir/upgrade.log" 2>&1 || bad "the upgrade"
check "the upgrade installs the next release ($(dpkg-query -W -f='${Version}' pelmirad))" \
  [ "$(dpkg-query -W -f='${Version}' pelmirad)" = "$(dpkg-deb -f "$test_dir/pelmirad.deb" Version)-1" ]
shown_log() { [ "$failed" = 0 ] || cat "$1"; }
check "the upgrade asks nothing" sh -c "! grep -q 'Configuration file' '$test_dir/upgrade.log'"
check "the upgrade keeps the settings" cmp -s "$test_dir/settings.before" /etc/pelmirad/pelmirad.ini
check "the upgrade keeps their owner and mode ($mode_before)" \
  [ "$(stat -c '%U:%G %a' /etc/pelmirad/pelmirad.ini)" = "$mode_before" ]
check "the upgrade leaves the unit enabled" [ "$(systemctl is-enabled pelmirad.service)" = enabled ]
runs_installed() { # UNIT: its process runs the executable now installed, not the one replaced
  local pid _
  # Within 10 s: a unit still on the replaced executable or not running at all stays so, while
  # one its restart is still bringing up gets there. Where it does not, its state is shown.
  for _ in $(seq 20); do
    pid=$(systemctl show -p MainPID --value "$1")
    if [ "$pid" != 0 ] && [ "$(stat -L -c %d:%i "/proc/$pid/exe" 2>/dev/null)" = "$(stat -c %d:%i /usr/bin/pelmirad)" ]; then
      return 0
    fi
    sleep 0.5
  done
  systemctl status --no-pager "$1" || true
  journalctl -u "$1" --no-pager -o short-monotonic | tail -n 30
  return 1
}
check "the service runs the new executable" runs_installed pelmirad.service
check "the instance runs the new executable" runs_installed pelmirad@radio4.service
wait $catcher
check "the upgraded service beacons: $(cat "$test_dir/frame-upgrade")" \
  grep -qx 'FRAME src=M0AAA dst=ID via=- fcs=good info=G4ABC M0XYZ-3 \\r' "$test_dir/frame-upgrade"
shown_log "$test_dir/upgrade.log"

# A repository that the project's key did not sign is refused, and nothing is installed from it,
# though it offers a newer version.
publish forged
apt-get update </dev/null >"$test_dir/forged.log" 2>&1
apt-get upgrade -y </dev/null >>"$test_dir/forged.log" 2>&1
check "apt refuses a repository signed by another key" \
  grep -q "NO_PUBKEY\|The following signatures couldn't be verified\|is not signed" "$test_dir/forged.log"
check "and installs nothing from it ($(dpkg-query -W -f='${Version}' pelmirad))" \
  [ "$(dpkg-query -W -f='${Version}' pelmirad)" = "$(dpkg-deb -f "$test_dir/pelmirad.deb" Version)-1" ]
shown_log "$test_dir/forged.log"

# Removal stops the service and its instances; purge leaves nothing of the package.
systemctl start pelmirad@radio4.service
dpkg -r pelmirad >"$test_dir/dpkg.log" 2>&1 || { cat "$test_dir/dpkg.log"; bad "dpkg -r"; }
check "remove stops the service" [ "$(state pelmirad.service)" != active ]
check "remove stops its instances" [ "$(state pelmirad@radio4.service)" != active ]
dpkg --purge pelmirad >"$test_dir/dpkg.log" 2>&1 || { cat "$test_dir/dpkg.log"; bad "dpkg --purge"; }
file_list >"$test_dir/after.list"
if diff "$test_dir/before.list" "$test_dir/after.list" >"$test_dir/purge.diff"; then
  ok "purge leaves no file behind"
else
  bad "purge leaves files behind:"
  cat "$test_dir/purge.diff"
fi

if [ "$failed" = 0 ]; then echo PASS; else echo FAIL; fi
exit "$failed"
