# shellcheck shell=bash
# Sourced by the scripts that run inside the booted container or board (inside.sh, and
# upgrade_inside.sh): checks reported as "ok NAME" or "not ok NAME", the node as a sysop runs it
# under its own linbpq.service, the project's repository served over HTTP, good settings, the
# frames the node puts on air, and the service's sandbox read from the running process.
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
frame_on() { # AIR_PORT SECONDS [COUNT]: the first COUNT frames the node puts on that port's air
  "$test_dir/ax25-air" "$@"
}
state() { systemctl show -p ActiveState --value "$1"; }

# the_node: the node as a sysop runs it, port 1 and port 4 radio (AXIP to this loopback), port 2
# telnet, with stations heard on each radio port.
the_node() {
  mkdir -p /opt/linbpq
  cp "$test_dir/linbpq" /opt/linbpq/
  # The libraries it was built with, where the test brings them.
  [ -d "$test_dir/lib" ] && cp -r "$test_dir/lib" /opt/linbpq/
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
}
node_unit() { # DELAY: the sysop's unit for the node, which opens its port DELAY s after it starts
  cat >/etc/systemd/system/linbpq.service <<UNIT
[Unit]
Description=LinBPQ packet node
After=network.target
[Service]
WorkingDirectory=/opt/linbpq
Environment=LD_LIBRARY_PATH=/opt/linbpq/lib
ExecStart=/bin/sh -c 'sleep $1; exec /opt/linbpq/linbpq'
Restart=on-failure
[Install]
WantedBy=multi-user.target
UNIT
  systemctl daemon-reload
}

# start_node: the node under its unit, from now on, and its telnet port open.
start_node() {
  the_node
  node_unit 0
  systemctl enable --now linbpq.service >/dev/null 2>&1
  check "the node opens its telnet port" wait_port 8010 $((20 * slow))
}

# apt_install PATH: pelmirad with apt, from the repository at PATH of the web root.
apt_install() {
  { apt-get update && apt-get install -y pelmirad; } </dev/null >"$test_dir/apt.log" 2>&1 ||
    { cat "$test_dir/apt.log"; bad "apt-get install pelmirad"; }
  check "apt installed it from the repository ($(dpkg-query -W -f='${Version}' pelmirad 2>&1))" \
    grep -q "http://127.0.0.1:$repository/$1 ./ pelmirad" "$test_dir/apt.log"
}

# serve_repository PATH: the project's repository over HTTP, as the README sets it up: its key,
# then its source, at PATH of the web root. The container has no network, so the repository is
# apt's only source.
repository=8088
publish() { # NAME: the repository the project's address serves
  ln -sfn "$1" "$test_dir/www/pelmirad"
}
serve_repository() {
  "$test_dir/http-files" "$test_dir/www" "$repository" &
  http=$!
  trap 'kill "$http" 2>/dev/null' EXIT
  check "the repository is served" wait_port "$repository" 10
  rm -f /etc/apt/sources.list
  install -d -m 0755 /etc/apt/keyrings
  install -m 0644 "$test_dir/www/$1/pelmirad-archive-keyring.gpg" /etc/apt/keyrings/pelmirad.gpg
  cat >/etc/apt/sources.list.d/pelmirad.sources <<SOURCES
Types: deb
URIs: http://127.0.0.1:$repository/$1/
Suites: ./
Signed-By: /etc/apt/keyrings/pelmirad.gpg
SOURCES
}

# On the emulated board a cycle's one read can miss a list that the node, starved of the host's
# time, sends late: the next cycle comes a minute on, within the wait for a frame.
pause=3600
[ "$scope" = board ] && pause=60
settings() { # MHPORT: a good settings file for that radio port
  printf 'M0AAA\nsysop\n%s\n127.0.0.1\n8010\n%s\n%s\nID\nNULL\n3\n' "$password" "$1" "$pause"
}
# sandbox_checks UNIT UNIT_FILE: the sandbox, read from the running service, and its exposure
# beside that of its unit file read offline.
sandbox_checks() {
  local pid status live offline
  pid=$(systemctl show -p MainPID --value "$1")
  status=/proc/$pid/status
  check "$1: it runs as pelmirad" [ "$(awk '/^Uid:/ { print $2 }' "$status")" = "$(id -u pelmirad)" ]
  check "$1: NoNewPrivs" grep -q '^NoNewPrivs:[[:space:]]*1$' "$status"
  check "$1: seccomp filters its system calls" grep -q '^Seccomp:[[:space:]]*2$' "$status"
  check "$1: it has no capabilities" grep -q '^CapEff:[[:space:]]*0*$' "$status"
  check "$1: no bounding capabilities" grep -q '^CapBnd:[[:space:]]*0*$' "$status"
  check "$1: / is read-only" awk '$5 == "/" { if ($6 ~ /(^|,)ro(,|$)/) found = 1 } END { exit !found }' \
    "/proc/$pid/mountinfo"
  check "$1: /proc is hidden" grep -Eq ' /proc .*(hidepid=invisible|hidepid=2).*subset=pid|subset=pid.*hidepid=(invisible|2)' \
    "/proc/$pid/mountinfo"
  live=$(systemd-analyze security "$1" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  offline=$(systemd-analyze security --offline=true "/usr/lib/systemd/system/$2" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "$1: exposure: live $live, offline $offline"
  check "$1: the live exposure is no worse than the offline one" \
    awk -v l="$live" -v o="$offline" 'BEGIN { exit !(l != "" && o != "" && l <= o) }'
}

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
