#!/usr/bin/env bash
# The services would start, installed under /opt/pelmirad: the user can be made, and each unit's
# start condition holds back what must not reach the node (no settings, placeholders, a
# placeholder ended by CR) and lets real settings through. systemd finds nothing to fault in
# either unit, and confines an instance as tightly as the plain unit.
# usage: start_conditions.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-conditions
. "$here/lib.sh"

root=$work/root
DESTDIR="$root" cmake --install "$build" --prefix /opt/pelmirad >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "install to /opt/pelmirad"; }
if command -v systemd-sysusers >/dev/null; then
  mkdir -p "$root/etc"
  systemd-sysusers --root="$root" "$root/etc/sysusers.d/pelmirad.conf" 2>"$work/sysusers.log" ||
    cat "$work/sysusers.log"
  check "the sysusers.d entry makes the service user" grep -q '^pelmirad:' "$root/etc/passwd"
fi
folder=$root/opt/pelmirad/etc/pelmirad
for unit in pelmirad.service pelmirad@.service; do
  check "$unit has a start condition" grep -q '^ExecCondition=' "$root/etc/systemd/system/$unit"
done
condition() { # UNIT INSTANCE: the unit's start condition, as systemd would run it
  local line
  line=$(sed -n 's/^ExecCondition=//p' "$root/etc/systemd/system/$1" | sed "s|%i|$2|g")
  [ -n "$line" ] || return 2
  # Every path in it, the command's and the folder's, lies in the install root.
  line=$root${line// \// $root/}
  # shellcheck disable=SC2086
  run $line >"$work/condition.out"
}
real_settings() { sed -i -e 's/^CHANGE-ME\r\{0,1\}$/a-real-one/' -e 's/^N0CALL$/G0ABC/' "$1"; }
check_not "the placeholder settings do not start it" condition pelmirad.service ""
real_settings "$folder/pelmirad.ini"
check "real settings start it" condition pelmirad.service ""
shown_if_failed "$work/condition.out"
check_not "an instance without a folder does not start" condition pelmirad@.service 70cm
mkdir "$folder/70cm"
install -m 0640 "$root/opt/pelmirad/share/pelmirad/pelmirad.ini" "$folder/70cm/pelmirad.ini"
check_not "an instance with placeholder settings does not start" condition pelmirad@.service 70cm
sed -i 's/^N0CALL$/G0ABC/; s/^CHANGE-ME$/CHANGE-ME\r/' "$folder/70cm/pelmirad.ini"
check_not "an instance with the placeholder ended by CR does not start" \
  condition pelmirad@.service 70cm
real_settings "$folder/70cm/pelmirad.ini"
check "a real instance starts" condition pelmirad@.service 70cm
shown_if_failed "$work/condition.out"
# Any other finding is the journal's, and pelmirad starts; a pause that floods the channel is not.
sed -i 's/^G0ABC$/g0abc/' "$folder/70cm/pelmirad.ini"
check "an instance with another error starts" condition pelmirad@.service 70cm
check "and its finding is told" grep -q ': error: MYCALL' "$work/condition.out"
shown_if_failed "$work/condition.out"
sed -i 's/^g0abc$/G0ABC/; s/^900$/30/' "$folder/70cm/pelmirad.ini"
check_not "an instance whose pause floods the channel does not start" \
  condition pelmirad@.service 70cm

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed: the units were not verified"
  finish
fi
mkdir "$work/units"
for unit in pelmirad.service pelmirad@.service; do
  sed -e "s|^ExecStart=/|ExecStart=$root/|" -e "s|^ExecCondition=/|ExecCondition=$root/|" \
    -e "s|^ExecStartPre=-/|ExecStartPre=-$root/|" \
    -e "s|^WorkingDirectory=-/|WorkingDirectory=-$root/|" \
    "$root/etc/systemd/system/$unit" >"$work/units/$unit"
done
cp "$work/units/pelmirad@.service" "$work/units/pelmirad@70cm.service"
exposure() {
  systemd-analyze security --offline=true "$work/units/$1" 2>/dev/null |
    sed -n "s/.*Overall exposure level for $1: \([0-9.]*\).*/\1/p"
}
for unit in pelmirad.service pelmirad@70cm.service; do
  check "systemd-analyze verify $unit" systemd-analyze verify --man=no "$work/units/$unit"
done
plain=$(exposure pelmirad.service)
instance=$(exposure pelmirad@70cm.service)
check "exposure $plain, at most 1.4" awk -v e="$plain" 'BEGIN { exit !(e != "" && e <= 1.4) }'
check "an instance's exposure $instance is the plain unit's" [ "$instance" = "$plain" ]
finish
