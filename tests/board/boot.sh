#!/usr/bin/env bash
# boot.sh DIR INITRD SD_IMAGE SERIAL_LOG SECONDS [KERNEL_ARGS...]: boots the emulated Pi Zero of
# DIR (make_image.sh) from SD_IMAGE with the folder INITRD as its initrd, no network card at all,
# until it powers off or SECONDS have passed. Its serial console goes to SERIAL_LOG.
set -euo pipefail
dir=$1 initrd=$2 image=$3 serial=$4 seconds=$5
shift 5
(cd "$initrd" && find . | cpio -o -H newc --quiet) | gzip -1 >"$initrd.gz"
# qemu 7.2 has no power block for the kernel's driver, which would panic on it; earlycon shows the
# earliest boot on the serial console; a panic resets the board, which ends the run.
exec timeout "$seconds" qemu-system-arm -M raspi0 -kernel "$dir/vmlinuz" -dtb "$dir/board.dtb" \
  -initrd "$initrd.gz" \
  -append "earlycon=pl011,mmio32,0x20201000 console=ttyAMA0 initcall_blacklist=bcm2835_power_driver_init panic=1 $*" \
  -drive "file=$image,if=sd,format=raw" -nic none -no-reboot -display none -monitor none \
  -serial "file:$serial"
