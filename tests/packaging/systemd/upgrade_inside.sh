#!/bin/bash
# Runs inside the booted container, as a unit of its systemd, on both boots of the upgrade from
# bookworm to trixie. On bookworm: the package from the project's signed repository, the service
# and two instances enabled with settings the sysop edited, their beacons on air; then the
# upgrade as Debian's release notes tell it (the sources switched to trixie, apt upgrade
# --without-new-pkgs, apt full-upgrade), and /test/upgraded, after which the unit's end reboots
# the container. On trixie: the release and its systemd, the settings as the sysop left them,
# every unit enabled and beaconing again, the first beacon within a cycle of the node's port
# opening, the sandbox in force, and nothing left of the old version. Prints "ok NAME" or
# "not ok NAME" a check; bookworm's boot ends with "UPGRADED", trixie's with "PASS" or "FAIL".
set -u
. "$(dirname "$0")/inside_lib.sh"
units=(pelmirad.service pelmirad@radio4.service pelmirad@digi.service)
settings_files=(/etc/pelmirad/pelmirad.ini /etc/pelmirad/radio4/pelmirad.ini /etc/pelmirad/digi/pelmirad.ini)
# What each radio port's air carries: the service and the instance through a digipeater on port
# 1, the instance on port 4.
printf '%s\n' 'FRAME src=M0AAA dst=ID via=- fcs=good info=G4ABC M0XYZ-3 \r' \
  'FRAME src=M0AAA dst=ID via=MB7DIG fcs=good info=G4ABC M0XYZ-3 \r' | sort >"$test_dir/expected1"
echo 'FRAME src=M0AAA dst=ID via=- fcs=good info=G7UHF \r' >"$test_dir/expected4"
catch() { # SECONDS: both ports' frames, caught from now on
  frame_on 10090 "$1" 2 >"$test_dir/frames1" &
  catcher1=$!
  frame_on 10091 "$1" >"$test_dir/frames4" &
  catcher4=$!
}
caught() { # WHEN: the frames caught, as expected
  wait "$catcher1" "$catcher4"
  sort -o "$test_dir/frames1" "$test_dir/frames1"
  check "$1, port 1's air: $(paste -sd '|' "$test_dir/frames1")" \
    cmp -s "$test_dir/expected1" "$test_dir/frames1"
  check "$1, port 4's air: $(cat "$test_dir/frames4")" cmp -s "$test_dir/expected4" "$test_dir/frames4"
}
the_state() { # the settings, their owners and modes, and each unit's enablement
  local file unit
  for file in "${settings_files[@]}"; do echo "$(sha256sum "$file" | cut -c1-16) $(stat -c '%U:%G %a' "$file") $file"; done
  for unit in "${units[@]}"; do echo "$unit $(systemctl is-enabled "$unit" 2>&1)"; done
}
finished() {
  if [ "$failed" = 0 ]; then echo "$1"; else echo FAIL; fi
  exit "$failed"
}

if [ ! -f "$test_dir/upgraded" ]; then
  echo "# bookworm: $(systemctl --version | head -n 1)"
  start_node
  serve_repository pelmirad/bookworm
  apt_install pelmirad/bookworm
  # The sysop's edits: the packaged file made real, and an instance a port.
  settings 1 >/etc/pelmirad/pelmirad.ini
  for instance in radio4 digi; do
    mkdir -p "/etc/pelmirad/$instance"
    install -m 0640 -g pelmirad /dev/null "/etc/pelmirad/$instance/pelmirad.ini"
  done
  settings 4 >/etc/pelmirad/radio4/pelmirad.ini
  settings 1 | sed 's/^NULL$/MB7DIG/' >/etc/pelmirad/digi/pelmirad.ini
  catch 60
  systemctl enable --now "${units[@]}" >/dev/null 2>&1
  caught "on bookworm"
  the_state >"$test_dir/state.before"
  cat "$test_dir/state.before"
  check "the service and both instances are enabled" sh -c "! grep -q ' disabled\$\| masked\$' '$test_dir/state.before'"

  # The upgrade as the release notes tell it: every source switched from bookworm to trixie.
  # Debian's archive is its copy on loopback, signed by a key of the test's; the project's
  # source names its build for the release.
  install -m 0644 "$test_dir/debian-archive.gpg" /etc/apt/keyrings/debian-archive-copy.gpg
  echo "deb [signed-by=/etc/apt/keyrings/debian-archive-copy.gpg] http://127.0.0.1:$repository/debian-trixie/ ./" \
    >/etc/apt/sources.list
  sed -i 's/bookworm/trixie/g' /etc/apt/sources.list.d/pelmirad.sources
  export DEBIAN_FRONTEND=noninteractive
  {
    apt-get update && apt-get upgrade --without-new-pkgs -y && apt-get full-upgrade -y
  } </dev/null >"$test_dir/upgrade.log" 2>&1 || { tail -n 40 "$test_dir/upgrade.log"; bad "apt full-upgrade"; }
  check "the upgrade asks nothing about pelmirad's settings" \
    sh -c "! grep -q \"Configuration file '/etc/pelmirad\" '$test_dir/upgrade.log'"
  check "the upgrade installs trixie's package ($(dpkg-query -W -f='${Version}' pelmirad))" \
    [ "$(dpkg-query -W -f='${Version}' pelmirad)" = "$(cat "$test_dir/new-version")" ]
  # After the reboot, the node opens its port 20 s after its unit starts, as a slow node does.
  node_unit 20
  [ "$failed" = 0 ] && touch "$test_dir/upgraded"
  finished UPGRADED
fi

# On trixie, after the reboot: the catchers first, since the units start with the boot.
catch 150
wait_port 8010 150
opened=$(date +%s%N)
echo "# trixie: $(systemctl --version | head -n 1)"
check "the system is trixie ($(. /etc/os-release && echo "$VERSION_CODENAME"))" \
  sh -c '. /etc/os-release && [ "$VERSION_CODENAME" = trixie ]'
check "its systemd is 257 or later" [ "$(systemctl --version | awk 'NR == 1 { print $2 }')" -ge 257 ]
caught "on trixie"
beaconed=$(date +%s%N)
echo "the beacons: all three $(((beaconed - opened) / 1000000)) ms after the node's port opened"
check "all three within one cycle of the node's port opening" \
  [ $(((beaconed - opened) / 1000000)) -le 15000 ]
the_state >"$test_dir/state.after"
check "the settings, their owners and modes and every unit's enablement are as the sysop left them" \
  cmp -s "$test_dir/state.before" "$test_dir/state.after"
diff "$test_dir/state.before" "$test_dir/state.after" || true
for unit in "${units[@]}"; do
  check "$unit runs the installed executable" runs_installed "$unit"
done
sandbox_checks pelmirad.service pelmirad.service
sandbox_checks pelmirad@radio4.service pelmirad@.service

# Nothing is left of the old version: the package is wholly the new one, and every file of its
# name on the system is one the new version installed.
check "pelmirad is installed and configured ($(dpkg-query -W -f='${db:Status-Abbrev}' pelmirad))" \
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' pelmirad)" = "ii " ]
check "dpkg has nothing half done" sh -c '[ -z "$(dpkg --audit)" ]'
dpkg -L pelmirad | sort >"$test_dir/package.list"
# Beside the package's own: dpkg's and apt's records, the sysop's settings and enablement, the
# running services' private /var/tmp, the journal, and this test's unit.
find / -xdev \( -path /proc -o -path /sys -o -path "$test_dir" -o -path /var/tmp \) -prune -o \
  -name '*pelmirad*' -print |
  grep -v -e '^/var/lib/dpkg/' -e '^/var/cache/' -e '^/var/lib/apt/' -e '^/etc/apt/' \
    -e '^/etc/pelmirad/' -e '^/var/log/' -e '^/var/lib/systemd/' -e '/multi-user.target.wants/' \
    -e '^/etc/systemd/system/pelmirad-test.service$' | sort >"$test_dir/named.list"
left=$(comm -13 "$test_dir/package.list" "$test_dir/named.list" |
  grep -v -x -e /etc/pelmirad -e '/etc/pelmirad/[a-z0-9]*' || true)
check "no file of the old version is left${left:+: $left}" [ -z "$left" ]
check "no old or new copy of a settings file is left" \
  sh -c '[ -z "$(find /etc -name "*.dpkg-*" -o -name "*.ucf-*")" ]'
check "the password is nowhere in the journal" \
  sh -c "! journalctl --no-pager | grep -qF -- '$password'"
finished PASS
