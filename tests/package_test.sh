#!/usr/bin/env bash
# Builds the Debian package of a build directory and checks it as a sysop would meet it: control
# fields, files with their modes, hardening, the unit, the maintainer scripts' choices, lintian,
# and a full cycle of the packaged executable against the node stand-in on every CPU it promises.
# Then installs from source with several prefixes and checks that the service would start.
# usage: package_test.sh BUILD_DIR ARCHITECTURE ELF_MACHINE [EMULATOR...]
set -euo pipefail
build=$(cd "$1" && pwd) arch=$2 machine=$3
shift 3
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tools/standin.sh"
make_scratch package
work=$scratch
fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/.*kVersion\[\] = "\(.*\)".*/\1/p' "$here/../src/console/console.h")
deb="$build/pelmirad_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"
static=0
readelf -l "$build/pelmirad" | grep -q INTERP || static=1

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = pelmirad ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"
sysusers='systemd \| systemd-standalone-sysusers \| systemd-sysusers'
if [ "$static" = 1 ]; then want="^$sysusers\$"; else want="^libc6 \(>= 2\.[0-9]+\), $sysusers\$"; fi
dpkg-deb -f "$deb" Depends | grep -Eq "$want" || fail "depends: $(dpkg-deb -f "$deb" Depends)"

# Files, modes and owners (directories aside).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/files"
sort >"$work/expected" <<LIST
-rw-r--r-- root/root ./usr/lib/systemd/system/pelmirad.service
-rw-r--r-- root/root ./usr/lib/systemd/system/pelmirad@.service
-rw-r--r-- root/root ./usr/lib/sysusers.d/pelmirad.conf
-rw-r--r-- root/root ./usr/share/doc/pelmirad/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pelmirad/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/pelmirad
-rw-r--r-- root/root ./usr/share/man/man1/pelmirad-check.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pelmirad.1.gz
-rw-r--r-- root/root ./usr/share/pelmirad/pelmirad.ini
-rw-r----- root/root ./etc/pelmirad/pelmirad.ini
-rwxr-xr-x root/root ./usr/bin/pelmirad
-rwxr-xr-x root/root ./usr/bin/pelmirad-check
LIST
diff -u "$work/expected" "$work/files" || fail "file list"

mkdir "$work/control" "$work/tree"
dpkg-deb -e "$deb" "$work/control"
dpkg-deb -x "$deb" "$work/tree"
[ "$(cat "$work/control/conffiles")" = /etc/pelmirad/pelmirad.ini ] || fail "conffiles"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "$script not executable"
  sh -n "$work/control/$script" || fail "$script syntax"
done
for page in pelmirad pelmirad-check; do
  gzip -t "$work/tree/usr/share/man/man1/$page.1.gz" || fail "manual page $page"
done

# The executables: the package's machine, stripped, hardened as dpkg-buildflags would have it,
# needing no library but the C library.
exe=$work/tree/usr/bin/pelmirad
for name in pelmirad pelmirad-check; do
  packaged=$work/tree/usr/bin/$name
  readelf -h "$packaged" | grep -q "Machine: *$machine" || fail "$name: not a $machine executable"
  readelf -S "$packaged" | grep -q '\.symtab' && fail "$name: not stripped"
  readelf -l "$packaged" | grep -q GNU_RELRO || fail "$name: no RELRO"
  readelf -d "$build/$name" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || [ "$static" = 1 ] ||
    fail "$name: no BIND_NOW"
  nm "$build/$name" >"$work/symbols"
  grep -q __stack_chk_fail "$work/symbols" || fail "$name: no stack protector"
  grep -Eq '__[a-z]+_chk\b' "$work/symbols" || fail "$name: no FORTIFY"
  if [ "$static" = 0 ]; then
    readelf -h "$packaged" | grep -q 'Type: *DYN' || fail "$name: not PIE"
  fi
  readelf -d "$packaged" | grep NEEDED | grep -v -e 'libc\.so\.6' -e 'ld-linux' &&
    fail "$name: needs more than the C library"
done
if [ "$arch" = armhf ]; then
  # Runs on ARMv6 boards: no ARMv7 code, no hard-float calling convention.
  cpu=$(readelf -A "$exe" | sed -n 's/.*Tag_CPU_arch: //p')
  case $cpu in v4T | v5T | v5TE | v5TEJ | v6) ;; *) fail "built for $cpu, not for ARMv6 boards" ;; esac
fi

# The units name the package's paths and their own architecture's system calls, order after the
# node, and start only when the check finds nothing wrong with the settings. The template differs
# from the plain unit in its folder alone.
units=$work/tree/usr/lib/systemd/system
case $arch in amd64) own=x86-64 ;; armhf) own=arm ;; *) own=$arch ;; esac
for unit in pelmirad.service pelmirad@.service; do
  grep -qx 'ExecStart=/usr/bin/pelmirad' "$units/$unit" || fail "$unit: ExecStart"
  grep -qx "SystemCallArchitectures=native $own" "$units/$unit" || fail "$unit: SystemCallArchitectures"
  grep -qx 'Wants=network-online.target' "$units/$unit" || fail "$unit: Wants"
  grep -qx 'After=network-online.target linbpq.service' "$units/$unit" || fail "$unit: After"
  grep -q 'Requires=\|BindsTo=' "$units/$unit" && fail "$unit: needs the node, not only after it"
done
grep -qx 'WorkingDirectory=-/etc/pelmirad' "$units/pelmirad.service" || fail "WorkingDirectory"
grep -qx 'ExecStartPre=-/usr/bin/pelmirad-check --wait=120 /etc/pelmirad' \
  "$units/pelmirad.service" || fail "the wait for the node's port"
grep -qx 'ExecCondition=/usr/bin/pelmirad-check --settings-only /etc/pelmirad' \
  "$units/pelmirad.service" || fail "ExecCondition"
grep -qx 'WorkingDirectory=-/etc/pelmirad/%i' "$units/pelmirad@.service" || fail "template folder"
grep -qx 'ExecCondition=/usr/bin/pelmirad-check --settings-only /etc/pelmirad/%i' \
  "$units/pelmirad@.service" || fail "template ExecCondition"
diff <(sed -e 's|/%i$||' -e 's| (%i)$||' "$units/pelmirad@.service") "$units/pelmirad.service" ||
  fail "the template differs from the plain unit in more than its folder"

# What the maintainer scripts do, run as dpkg runs them, with the system's helpers replaced by
# stubs that log their call: on this system, and on one being set up in a folder (DPKG_ROOT).
mkdir "$work/stubs"
cat >"$work/stubs/stub" <<'STUB'
#!/bin/sh
call="$(basename "$0") $*"
echo "$call" >>"$STUB_LOG"
case $call in
  "dpkg-statoverride "*) exit 1 ;; # no override set
  "deb-systemd-helper debian-installed "*) [ -n "$UPGRADE" ] ;;
esac
STUB
chmod +x "$work/stubs/stub"
for stub in deb-systemd-helper deb-systemd-invoke systemctl systemd-sysusers dpkg-statoverride \
  chown chmod; do
  ln -s stub "$work/stubs/$stub"
done
maintainer() { # LOG UPGRADE SCRIPT ARGS...: runs a maintainer script with the stubs
  local log=$1 upgrade=$2 script=$3
  shift 3
  PATH="$work/stubs:$PATH" STUB_LOG="$log" UPGRADE="$upgrade" "$work/control/$script" "$@"
}
maintainer "$work/fresh.log" "" postinst configure >"$work/fresh.out"
maintainer "$work/upgrade.log" 1 postinst configure 0.2a >"$work/upgrade.out"
grep -q 'deb-systemd-helper enable' "$work/fresh.log" && fail "a fresh install enables the unit"
grep -qx 'systemd-sysusers pelmirad.conf' "$work/fresh.log" || fail "no service user"
grep -Eq 'chown root:[a-z0-9]+ /etc/pelmirad/pelmirad.ini' "$work/fresh.log" || fail "settings group"
grep -q 'sudo systemctl enable --now pelmirad' "$work/fresh.out" || fail "no word on starting it"
grep -q 'sudo -u pelmirad pelmirad-check /etc/pelmirad' "$work/fresh.out" ||
  fail "no word on checking the settings"
grep -q 'deb-systemd-helper enable pelmirad.service' "$work/upgrade.log" ||
  fail "an upgrade drops the unit's enablement"
[ -s "$work/upgrade.out" ] && fail "an upgrade repeats the install message"
# A system in a folder: every path and the group are that system's, and its service manager,
# which does not run, is never called.
target=$work/target
mkdir -p "$target/etc/pelmirad/70cm"
echo 'pelmirad:x:987:' >"$target/etc/group"
cp "$here/../packaging/pelmirad.ini" "$target/etc/pelmirad/"
cp "$here/../packaging/pelmirad.ini" "$target/etc/pelmirad/70cm/"
echo kept >"$target/etc/hostname"
export DPKG_ROOT=$target
maintainer "$work/root.log" "" postinst configure >/dev/null
maintainer "$work/root.log" "" prerm remove
maintainer "$work/root.log" "" postrm remove
[ -f "$target/etc/pelmirad/70cm/pelmirad.ini" ] || fail "remove took an instance's settings"
maintainer "$work/root.log" "" postrm purge
unset DPKG_ROOT
grep -q "systemd-sysusers --root=$target pelmirad.conf" "$work/root.log" || fail "DPKG_ROOT: sysusers"
grep -q "dpkg-statoverride --root=$target --list /etc/pelmirad/pelmirad.ini" "$work/root.log" ||
  fail "DPKG_ROOT: statoverride"
grep -qx "chown root:987 $target/etc/pelmirad/pelmirad.ini" "$work/root.log" || fail "DPKG_ROOT: chown"
grep -qx "chmod 0640 $target/etc/pelmirad/pelmirad.ini" "$work/root.log" || fail "DPKG_ROOT: chmod"
grep -Eq '^(systemctl|deb-systemd-invoke) ' "$work/root.log" &&
  fail "DPKG_ROOT: the scripts called this system's service manager"
[ -e "$target/etc/pelmirad" ] && fail "purge left /etc/pelmirad"
[ "$(cat "$target/etc/hostname")" = kept ] || fail "purge took more than /etc/pelmirad"
if [ ! -d /run/systemd/system ]; then
  echo "no running systemd here: starting, stopping and restarting real instances were left out"
fi

# The static armhf build makes the armel package for Debian's own Pi Zero and Pi 1 images too:
# the same files, the same control fields but the architecture.
debs=("$deb")
if [ "$arch" = armhf ] && [ "$static" = 1 ]; then
  cmake --build "$build" --target package-armel >"$work/cpack-armel.log" 2>&1 ||
    { cat "$work/cpack-armel.log"; fail "cpack armel"; }
  armel="$build/pelmirad_${version}_armel.deb"
  [ -f "$armel" ] || fail "no $armel"
  [ "$(dpkg-deb -f "$armel" Architecture)" = armel ] || fail "armel: architecture"
  diff <(dpkg-deb -f "$deb" | grep -v '^Architecture:') \
    <(dpkg-deb -f "$armel" | grep -v '^Architecture:') || fail "armel: other control fields"
  mkdir "$work/armel"
  dpkg-deb -x "$armel" "$work/armel"
  diff -r "$work/tree" "$work/armel" || fail "armel: other files than armhf's"
  debs+=("$armel")
fi

if command -v lintian >/dev/null; then
  for package in "${debs[@]}"; do
    lintian --fail-on error,warning --tag-display-limit 0 "$package" >"$work/lintian.log" 2>&1 ||
      { cat "$work/lintian.log"; fail "lintian $package"; }
  done
else
  echo "lintian is not installed: the package was not checked by it"
fi

# cmake --install with DESTDIR: the units name the executables where they went, for any prefix.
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
    [ -f "$installed" ] || fail "$prefix: no $unit in $units"
    grep -qx "ExecStart=$prefix/bin/pelmirad" "$installed" || fail "$prefix: $unit ExecStart"
  done
  for program in pelmirad pelmirad-check; do
    [ -x "$root$prefix/bin/$program" ] || fail "$prefix: no $program"
  done
  grep -qx "WorkingDirectory=-$settings" "$root$units/pelmirad.service" || fail "$prefix: WorkingDirectory"
  grep -qx "ExecCondition=$prefix/bin/pelmirad-check --settings-only $settings/%i" \
    "$root$units/pelmirad@.service" || fail "$prefix: template ExecCondition"
  [ "$(stat -c %a "$root$settings/pelmirad.ini")" = 640 ] || fail "$prefix: settings file mode"
  [ -f "$root$prefix/share/pelmirad/pelmirad.ini" ] || fail "$prefix: no sample for instances"
  [ -f "$root$sysusers/pelmirad.conf" ] || fail "$prefix: no sysusers.d entry"
  grep -q CHANGE-ME "$work/cpack.log" "$work/install.log" && fail "the password placeholder was printed"
done

# The services would start: the user can be made, and each unit's start condition holds back what
# must not reach the node (no settings, placeholders, a placeholder ended by CR) and lets real
# settings through. systemd finds nothing to fault in either unit, and confines an instance as
# tightly as the plain unit.
root=$work/root_opt_pelmirad
if command -v systemd-sysusers >/dev/null; then
  mkdir -p "$root/etc"
  systemd-sysusers --root="$root" "$root/etc/sysusers.d/pelmirad.conf" 2>"$work/sysusers.log" ||
    { cat "$work/sysusers.log"; fail "sysusers.d entry"; }
  grep -q '^pelmirad:' "$root/etc/passwd" || fail "no service user made"
fi
folder=$root/opt/pelmirad/etc/pelmirad
condition() { # UNIT INSTANCE: the unit's start condition, as systemd would run it
  local line
  line=$(sed -n 's/^ExecCondition=//p' "$root/etc/systemd/system/$1" | sed "s|%i|$2|g")
  [ -n "$line" ] || fail "$1: no start condition"
  # Every path in it, the command's and the folder's, lies in the install root.
  line=$root${line// \// $root/}
  # shellcheck disable=SC2086
  ${emulator[@]+"${emulator[@]}"} $line >"$work/condition.out"
}
real_settings() { sed -i -e 's/^CHANGE-ME\r\{0,1\}$/a-real-one/' -e 's/^N0CALL$/G0ABC/' "$1"; }
condition pelmirad.service "" && fail "starts with the placeholder settings"
real_settings "$folder/pelmirad.ini"
condition pelmirad.service "" || { cat "$work/condition.out"; fail "real settings do not start it"; }
condition pelmirad@.service 70cm && fail "an instance without a folder starts"
mkdir "$folder/70cm"
install -m 0640 "$root/opt/pelmirad/share/pelmirad/pelmirad.ini" "$folder/70cm/pelmirad.ini"
condition pelmirad@.service 70cm && fail "an instance with placeholder settings starts"
sed -i 's/^N0CALL$/G0ABC/; s/^CHANGE-ME$/CHANGE-ME\r/' "$folder/70cm/pelmirad.ini"
condition pelmirad@.service 70cm && fail "an instance starts with the placeholder ended by CR"
real_settings "$folder/70cm/pelmirad.ini"
condition pelmirad@.service 70cm || { cat "$work/condition.out"; fail "a real instance does not start"; }
if command -v systemd-analyze >/dev/null; then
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
    systemd-analyze verify --man=no "$work/units/$unit" || fail "systemd-analyze verify $unit"
  done
  plain=$(exposure pelmirad.service)
  instance=$(exposure pelmirad@70cm.service)
  awk -v e="$plain" 'BEGIN { exit !(e != "" && e <= 1.4) }' || fail "exposure $plain above 1.4"
  [ "$instance" = "$plain" ] || fail "an instance's exposure $instance is not the plain unit's $plain"
else
  echo "systemd-analyze is not installed: the units were not verified"
fi

# The packaged executable puts a beacon on air, on each CPU the package promises.
cpus=(default)
[ "$arch" = armhf ] && cpus=(arm1176 default)
for cpu in "${cpus[@]}"; do
  run=(${emulator[@]+"${emulator[@]}"})
  [ "$cpu" = default ] || run+=(-cpu "$cpu")
  mkdir -p "$work/$cpu/station"
  start_node "$work/$cpu" ${emulator[@]+"${emulator[@]}"} "$build/node-standin"
  write_settings "$work/$cpu/station" 600
  start_program "$work/$cpu/station" ${run[@]+"${run[@]}"} "$exe"
done
for cpu in "${cpus[@]}"; do
  wait_cycles "$work/$cpu/station" 1 300 || { cat "$work/$cpu/station/console.log"; fail "$cpu: no cycle"; }
  grep -q 'on air: port 1 UI G0DEM>ID: G4ABC-1 M0XYZ 2E0KLM-9 ' "$work/$cpu/node.log" ||
    { cat "$work/$cpu/node.log"; fail "$cpu: no beacon"; }
done

# The packaged check finds the packaged settings' placeholders, and says what the program will
# send with the station's own.
status=0
${emulator[@]+"${emulator[@]}"} "$work/tree/usr/bin/pelmirad-check" --settings-only \
  "$work/tree/etc/pelmirad" >"$work/check-packaged.out" || status=$?
[ "$status" = 1 ] || { cat "$work/check-packaged.out"; fail "check of the packaged settings: $status"; }
grep -q 'error: PASSWD (line [0-9]*): still the packaged CHANGE-ME' "$work/check-packaged.out" ||
  { cat "$work/check-packaged.out"; fail "the check missed the placeholder"; }
cpu=${cpus[0]}
${emulator[@]+"${emulator[@]}"} "$work/tree/usr/bin/pelmirad-check" "$work/$cpu/station" \
  >"$work/check-station.out" || { cat "$work/check-station.out"; fail "check of the station"; }
grep -q '"G4ABC-1 M0XYZ 2E0KLM-9 \\r\\n"' "$work/check-station.out" ||
  { cat "$work/check-station.out"; fail "the check does not show the calls line"; }
echo "PASS: $deb"
