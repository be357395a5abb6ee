#!/usr/bin/env bash
# build.sh ARCHIVE SHA256 OUTDIR [TRIPLET SYSROOT]: checks ARCHIVE against SHA256, unpacks it into
# OUTDIR/src and builds the node there, leaving OUTDIR/linbpq; with TRIPLET and SYSROOT, with that
# cross compiler against the build dependencies unpacked in SYSROOT, or with SYSROOT "multiarch"
# against the host's own multiarch libraries of that architecture (Debian's :i386 packages for
# i686-linux-gnu, with the host's headers, since no -dev package of them is installed). Done once per build folder: a
# later call with the same checksum finds the stamp and the executable and does nothing.
set -euo pipefail
archive=$1 sum=$2 out=$3 triplet=${4:-} sysroot=${5:-}
if [ -x "$out/linbpq" ] && [ "$(cat "$out/stamp" 2>/dev/null)" = "$sum" ]; then
  exit 0
fi
if ! echo "$sum  $archive" | sha256sum --check --status; then
  echo "$archive does not have sha256 $sum; not unpacking it" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/src"
tar -xJf "$archive" -C "$out/src"
# The link rule ends in `sudo setcap`, which fails without sudo or its rights once the executable
# is linked; only the executable counts.
# Releases before 2023 need -fcommon with gcc 10 and later; releases since 6.0.25 have a target
# without MQTT, whose library the suite does not install.
compiler=(CC="gcc -fcommon")
target=()
if grep -q '^nomqtt:' "$out/src/makefile"; then target=(nomqtt); fi
if [ -n "$triplet" ] && [ "$sysroot" = multiarch ]; then
  # The makefile compiles with $(CC) and links with a plain gcc or cc: each is the cross compiler,
  # and the libraries it links are the runtime ones, which have no unversioned name here.
  mkdir "$out/bin" "$out/lib"
  libs=/usr/lib/${triplet/i686/i386}
  ln -s "$libs/libconfig.so.9" "$out/lib/libconfig.so"
  ln -s "$libs/libpcap.so.0.8" "$out/lib/libpcap.so"
  # The paths are quoted as bash reads them, whatever blanks or quotes they hold.
  for name in cc gcc; do
    printf '#!/bin/bash\nexec %q -fcommon -idirafter /usr/include -L%q -L%q "$@"\n' \
      "$triplet-gcc" "$out/lib" "$libs" >"$out/bin/$name"
    chmod 0755 "$out/bin/$name"
  done
  compiler=(CC=gcc)
  PATH="$out/bin:$PATH"
elif [ -n "$triplet" ]; then
  # The makefile compiles with $(CC) and links with a plain cc: both are the cross compiler.
  mkdir "$out/bin"
  libs="$sysroot/usr/lib/$triplet"
  printf '#!/bin/bash\nexec %q -I%q -L%q -Wl,-rpath-link,%q -Wl,-rpath-link,%q "$@"\n' \
    "$triplet-gcc" "$sysroot/usr/include" "$libs" "$libs" "$sysroot/lib/$triplet" >"$out/bin/cc"
  chmod 0755 "$out/bin/cc"
  compiler=(CC=cc)
  PATH="$out/bin:$PATH"
fi
make -C "$out/src" -j "$(nproc)" "${compiler[@]}" "${target[@]+"${target[@]}"}" >"$out/make.log" 2>&1 ||
  true
if [ ! -x "$out/src/linbpq" ]; then
  tail -n 30 "$out/make.log" >&2
  echo "the node did not build; see $out/make.log" >&2
  exit 1
fi
cp "$out/src/linbpq" "$out/linbpq"
echo "$sum" >"$out/stamp"
echo "built $out/linbpq"
