#!/bin/bash
# Runs inside the booted container, as a unit of its systemd: installs the package beside a real
# node under its own linbpq.service and checks, as a sysop meets them, the service, its
# instances, its sandbox, its stop and restart, its skipped instances, the first beacon after a
# late node, the upgrade and the package's removal. In the container the package comes with apt
# from the signed repositories in /test/www, served over HTTP on loopback, and one signed by
# another key is refused; on the emulated board, which has no apt, dpkg installs it. Prints
# "ok NAME" or "not ok NAME" a check, and "PASS" or "FAIL" last.
set -u
. "$(dirname "$0")/inside_lib.sh"

file_list >"$test_dir/before.list"

start_node

if [ "$scope" != board ]; then
  publish first
  serve_repository pelmirad
fi

# Installed: the user is there, nothing runs, nothing is enabled.
if [ "$scope" = board ]; then
  dpkg -i "$test_dir/pelmirad.deb" >"$test_dir/dpkg.log" 2>&1 || { cat "$test_dir/dpkg.log"; bad "dpkg -i"; }
else
  apt_install pelmirad
fi
check "the service user exists" id pelmirad
check "nothing runs unconfigured" [ "$(state pelmirad.service)" = inactive ]
check "nothing is enabled" [ "$(systemctl is-enabled pelmirad.service)" = disabled ]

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

sandbox_checks pelmirad.service pelmirad.service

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
  grep -q "NO_PUBKEY\|The following signatures couldn't be verified\|is not signed\|Missing key .* needed to verify signature" "$test_dir/forged.log"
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
