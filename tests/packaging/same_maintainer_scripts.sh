#!/bin/sh
# Whether two packages' maintainer scripts do the same: each script run as dpkg runs it, in every
# call dpkg makes of it, with the service manager running or not, a unit new, installed or
# enabled before, and on this system or one being set up in a folder (DPKG_ROOT). The service
# manager's helpers and the user's creation are stubs that log their call and answer as that
# state would; the settings' owner and mode are set for real. What each run calls, prints, exits
# with and leaves in /etc/pelmirad must be the same for both. Run as root in a throwaway system:
# it writes /etc/pelmirad, /run/systemd and /target.
# usage: same_maintainer_scripts.sh CONTROL_DIR_A CONTROL_DIR_B OUT_DIR
set -eu
a=$1 b=$2 out=$3
mkdir -p "$out/stubs"
cat >"$out/stubs/stub" <<'STUB'
#!/bin/sh
call="$(basename "$0") $*"
echo "$call" >>"$STUB_LOG"
case $call in
  "dpkg-statoverride "*) exit 1 ;; # no override set
  "deb-systemd-helper debian-installed "*) [ "$UNIT" != new ] ;;
  "deb-systemd-helper --quiet was-enabled "* | "deb-systemd-helper was-enabled "*) [ "$UNIT" = enabled ] ;;
esac
exit 0
STUB
chmod +x "$out/stubs/stub"
for stub in deb-systemd-helper deb-systemd-invoke systemctl systemd-sysusers dpkg-statoverride; do
  ln -sf stub "$out/stubs/$stub"
done
getent group pelmirad >/dev/null || groupadd --system pelmirad

# run CONTROL_DIR SCRIPT MANAGER UNIT ROOT ARGS...: one call, and what it left
run() {
  control=$1 script=$2 manager=$3 unit=$4 target=$5
  shift 5
  rm -rf /etc/pelmirad /target /run/systemd
  mkdir -p /etc/pelmirad/radio4 /target/etc/pelmirad
  echo settings >/etc/pelmirad/pelmirad.ini
  echo settings >/etc/pelmirad/radio4/pelmirad.ini
  echo settings >/target/etc/pelmirad/pelmirad.ini
  cp /etc/group /target/etc/group
  [ "$manager" = running ] && mkdir -p /run/systemd/system
  [ -f "$control/$script" ] || { echo "no $script"; return; }
  status=0
  : >"$out/calls"
  # Scripts send the helpers' output to /dev/null: their calls are logged aside.
  if [ "$target" = folder ]; then
    PATH="$out/stubs:$PATH" STUB_LOG="$out/calls" UNIT=$unit DPKG_ROOT=/target \
      "$control/$script" "$@" 2>&1 || status=$?
  else
    PATH="$out/stubs:$PATH" STUB_LOG="$out/calls" UNIT=$unit "$control/$script" "$@" 2>&1 ||
      status=$?
  fi
  echo "exit: $status"
  sed 's/^/called: /' "$out/calls"
  find /etc/pelmirad /target/etc/pelmirad -printf '%p %m %u:%g\n' 2>/dev/null | sort
}

calls=0
for manager in running stopped; do
  for unit in new installed enabled; do
    for target in system folder; do
      while read -r script args; do
        # shellcheck disable=SC2086 # the call's words
        run "$a" "$script" "$manager" "$unit" "$target" $args >"$out/a.log"
        # shellcheck disable=SC2086
        run "$b" "$script" "$manager" "$unit" "$target" $args >"$out/b.log"
        calls=$((calls + 1))
        if ! cmp -s "$out/a.log" "$out/b.log"; then
          echo "differ: $script $args, service manager $manager, unit $unit, on the $target:"
          diff -u "$out/a.log" "$out/b.log" || true
          exit 1
        fi
      done <<'CALLS'
postinst configure
postinst configure 0.1
postinst abort-upgrade 0.3
postinst abort-remove
postinst abort-deconfigure in-favour other 1.0
prerm remove
prerm upgrade 0.3
prerm failed-upgrade 0.1
prerm deconfigure in-favour other 1.0
postrm remove
postrm purge
postrm upgrade 0.3
postrm failed-upgrade 0.1
postrm abort-install
postrm abort-install 0.1
postrm abort-upgrade 0.1
postrm disappear other 1.0
CALLS
    done
  done
done
echo "the same in all $calls calls"
