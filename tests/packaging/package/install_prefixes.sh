#!/usr/bin/env bash
# cmake --install with DESTDIR and several prefixes: the units name the executables where they
# went, and the settings, the sample for instances and the sysusers.d entry go where that prefix
# keeps them.
# usage: install_prefixes.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/lib.sh" package-prefixes
. "$here/lib.sh"

for prefix in /usr /usr/local /opt/pelmirad; do
  root=$work/root$(echo "$prefix" | tr / _)
  DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "install to $prefix"; }
  case $prefix in
    /usr) units=/usr/lib/systemd/system sysusers=/usr/lib/sysusers.d settings=/etc/pelmirad ;;
    /usr/local) units=$prefix/lib/systemd/system sysusers=$prefix/lib/sysusers.d settings=$prefix/etc/pelmirad ;;
    *) units=/etc/systemd/system sysusers=/etc/sysusers.d settings=$prefix/etc/pelmirad ;;
  esac
  for unit in pelmirad.service pelmirad@.service; do
    installed=$root$units/$unit
    check "$prefix: $unit in $units" [ -f "$installed" ]
    check "$prefix: $unit ExecStart" grep -qx "ExecStart=$prefix/bin/pelmirad" "$installed"
  done
  for program in pelmirad pelmirad-check; do
    check "$prefix: $program" [ -x "$root$prefix/bin/$program" ]
  done
  check "$prefix: WorkingDirectory" \
    grep -qx "WorkingDirectory=-$settings" "$root$units/pelmirad.service"
  check "$prefix: the template's ExecCondition" \
    grep -qx "ExecCondition=$prefix/bin/pelmirad-check --start-condition $settings/%i" \
    "$root$units/pelmirad@.service"
  check "$prefix: the settings file's mode" [ "$(stat -c %a "$root$settings/pelmirad.ini")" = 640 ]
  check "$prefix: the sample for instances" [ -f "$root$prefix/share/pelmirad/pelmirad.ini" ]
  check "$prefix: the sysusers.d entry" [ -f "$root$sysusers/pelmirad.conf" ]
  check_not "$prefix: the password placeholder is not printed" grep -q CHANGE-ME "$work/install.log"
done
finish
