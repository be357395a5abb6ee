#!/usr/bin/env bash
# Makes, once per build folder, what the emulated Pi Zero boots: Debian SUITE armel with
# systemd on an SD card image, Debian's Pi kernel and device tree, a small initrd that loads ext4
# (a module of that kernel) and hands over to the card, and a sysroot of the node's armel build
# dependencies. debootstrap's first stage runs here; its second runs on the board itself, as its
# PID 1 on a first boot, since this machine runs no armel code outside the emulator.
# Then the node, cross-built from its source against that sysroot. Skipped, with the reason, where
# the board cannot be made.
# usage: make_image.sh OUT_DIR NODE_ARCHIVE NODE_SHA256 SUITE
set -euo pipefail
out=$1 archive=$2 sum=$3 suite=$4
here=$(cd "$(dirname "$0")" && pwd)
# One run at a time: tools/test.sh starts one before the builds, and the suite's run waits for it.
mkdir -p "$(dirname "$out")"
exec 9>"$out.lock"
flock 9
[ -f "$out/stamp" ] && exit 0
rm -rf "$out"
mkdir -p "$out"
skip() {
  echo "$*" >"$out/skipped"
  echo "SKIPPED: $*"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "not root: debootstrap makes the board's tree only as root"
for tool in debootstrap qemu-system-arm mkfs.ext4 debugfs cpio fdtput arm-linux-gnueabi-gcc; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
mirror=http://deb.debian.org/debian
log=$out/make.log
# debootstrap, a shell script, loses packages in a target path with a quote: it is given
# folders of this script's own making, moved into OUT_DIR once made.
scratch=$(mktemp -d /tmp/pelmirad-board.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The node's libraries, by their names in each release (trixie's came through the 64-bit time
# transition).
case $suite in
  bookworm) node_libraries=libconfig9,libpcap0.8,libminiupnpc17,zlib1g ;;
  *) node_libraries=libconfig11,libpcap0.8t64,libminiupnpc18,zlib1g ;;
esac

echo "board: the first stage of $suite armel"
# Only what the board's test uses: systemd and udev, dpkg for the package, ss, and the node's
# libraries. Neither apt (the package goes in with dpkg -i), nor the time zones (the test keeps
# UTC), nor e2fsprogs (nothing checks the card at boot), whose unpacking and configuring on the
# emulated board took some 100 s.
debootstrap --foreign --arch=armel --variant=minbase \
  --include=systemd,systemd-sysv,udev,kmod,iproute2,$node_libraries \
  --exclude=apt,adduser,gpgv,debian-archive-keyring,tzdata,e2fsprogs \
  "$suite" "$scratch/tree" "$mirror" >"$log" 2>&1 ||
  { tail -n 20 "$log"; skip "debootstrap could not reach $mirror"; }
# Downloaded only, not installed on the board: the kernel (whose own initramfs the board needs
# not), busybox for the initrd, and the node's build dependencies.
echo "board: the kernel and the node's armel build dependencies"
debootstrap --download-only --arch=armel --variant=minbase \
  --include=linux-image-rpi,busybox-static,libconfig-dev,libpcap0.8-dev,libminiupnpc-dev,zlib1g-dev \
  "$suite" "$scratch/devs" "$mirror" >>"$log" 2>&1 || { tail -n 20 "$log"; exit 1; }
mv "$scratch/tree" "$scratch/devs" "$out/"
mkdir "$out/sysroot"
# The C library and its headers are the cross compiler's own, whose linker scripts name its paths.
for deb in "$out"/devs/var/cache/apt/archives/*.deb; do
  case $(basename "$deb") in libc6_* | libc6-dev_* | libcrypt* | linux-libc-dev_* | libgcc* | libstdc++*) continue ;; esac
  dpkg-deb -x "$deb" "$out/sysroot"
done
archives=$out/devs/var/cache/apt/archives
echo "board: the node for armel"
"$here/../../real-node/build.sh" "$archive" "$sum" "$out/node" arm-linux-gnueabi "$out/sysroot"

# The kernel, its device tree and modules, and busybox for the initrd.
mkdir "$out/kernel" "$out/busybox"
dpkg-deb -x "$(ls "$archives"/linux-image-*-rpi_*_armel.deb | grep -v 'linux-image-rpi_')" "$out/kernel"
dpkg-deb -x "$(ls "$archives"/busybox-static_*_armel.deb)" "$out/busybox"
release=$(ls "$out/kernel/lib/modules")
cp "$out/kernel/boot/vmlinuz-$release" "$out/vmlinuz"
cp "$out/kernel/usr/lib/linux-image-$release/bcm2835-rpi-zero.dtb" "$out/board.dtb"
# The card on the SDHCI controller, which the board has too, rather than on the SD host: qemu's SD
# host, with its DMA, loses an interrupt now and then under the second stage's writes, and the
# kernel's driver then oopses; SDHCI is driven by PIO.
fdtput -t s "$out/board.dtb" /soc/mmc@7e202000 status disabled
fdtput -t s "$out/board.dtb" /soc/mmc@7e300000 status okay
fdtput -t i "$out/board.dtb" /soc/mmc@7e300000 bus-width 4
mkdir -p "$out/tree/lib/modules"
cp -a "$out/kernel/lib/modules/$release" "$out/tree/lib/modules/"
mkdir -p "$out/initrd/bin" "$out/initrd/lib/modules"
cp "$out/busybox/bin/busybox" "$out/initrd/bin/"
for module in $(sed -n 's/^for module in \(.*\); do$/\1/p' "$here/init"); do
  cp "$(find "$out/kernel/lib/modules" -name "$module.ko")" "$out/initrd/lib/modules/"
done
cp "$here/init" "$out/initrd/init"
chmod 0755 "$out/initrd/init"
rm -rf "$out/devs" "$out/kernel" "$out/busybox"

cat >"$out/tree/first-boot" <<'FIRST'
#!/bin/sh
# The board's first boot, as its PID 1: debootstrap's second stage and the modules' index, each
# line stamped with the board's uptime, and every 15 s a line that says the board is alive, since
# the second stage can be silent for minutes. Then PID 1 ends, the kernel panics and, with
# panic=1, resets the board, which ends qemu's run.
mount -t proc proc /proc
mount -t sysfs sysfs /sys
stamped() {
  while IFS= read -r line; do
    read -r up _ </proc/uptime
    echo "$up s: $line"
  done
}
while sleep 15; do echo board: alive; done | stamped &
{ /debootstrap/debootstrap --second-stage && depmod -a @RELEASE@ && echo "board: second stage done"; } 2>&1 |
  stamped
rm -f /etc/dpkg/dpkg.cfg.d/board-unsafe-io
sync
FIRST
sed -i "s/@RELEASE@/$release/" "$out/tree/first-boot"
# dpkg syncs every file it unpacks, which the emulated card, written a word at a time, makes the
# second stage's largest cost; the first boot syncs once at its end, and removes this again.
mkdir -p "$out/tree/etc/dpkg/dpkg.cfg.d"
echo force-unsafe-io >"$out/tree/etc/dpkg/dpkg.cfg.d/board-unsafe-io"
chmod 0755 "$out/tree/first-boot"
# qemu's raspi SD card must have a size that is a power of two.
truncate -s 2G "$out/sd.img"
mkfs.ext4 -q -F -d "$out/tree" "$out/sd.img"
rm -rf "$out/tree"

echo "board: the second stage, on the emulated board (some 10 minutes alone on a core)"
# A board that stalls or runs too long is stopped by boot.sh, which shows its last lines.
"$here/boot.sh" "$out" "$out/initrd" "$out/sd.img" "$out/first.log" 1800 board.init=/first-boot ||
  exit 1
grep -q "s: board: second stage done" "$out/first.log" || { tail -n 30 "$out/first.log"; exit 1; }
touch "$out/stamp"
