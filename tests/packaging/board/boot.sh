#!/usr/bin/env bash
# boot.sh DIR INITRD SD_IMAGE SERIAL_LOG SECONDS [KERNEL_ARGS...]: boots the emulated Pi Zero of
# DIR (make_image.sh) from SD_IMAGE with the folder INITRD as its initrd, no network card at all,
# until it powers off or SECONDS have passed. Its serial console goes to SERIAL_LOG. The board says
# it is alive on that console every 15 s (make_image.sh and board_test.sh see to it): a board
# silent for 150 s has stalled, and is stopped then, its last lines shown, not waited for until
# SECONDS have passed.
set -euo pipefail
dir=$1 initrd=$2 image=$3 serial=$4 seconds=$5
shift 5
silence=150
(cd "$initrd" && find . | cpio -o -H newc --quiet) | gzip -1 >"$initrd.gz"
: >"$serial"
# qemu 7.2 has no power block for the kernel's driver, which would panic on it; earlycon shows the
# earliest boot on the serial console; a panic resets the board, which ends the run.
# -icount ties the board's clock to the instructions it runs. The kernel arms the board's only
# timer by reading its counter and writing the compare register 15 us or more ahead; on the host's
# clock, a host that preempts the emulator between the two puts the compare in the past, and the
# interrupt then comes only when the 32-bit counter wraps, 71 minutes on: an idle board sleeps
# until then. Counted in instructions, the three between the read and the write take no time.
qemu-system-arm -M raspi0 -icount shift=auto -kernel "$dir/vmlinuz" -dtb "$dir/board.dtb" \
  -initrd "$initrd.gz" \
  -append "earlycon=pl011,mmio32,0x20201000 console=ttyAMA0 initcall_blacklist=bcm2835_power_driver_init panic=1 $*" \
  -drive "file=$image,if=sd,format=raw" -nic none -no-reboot -display none -monitor none \
  -serial "file:$serial" &
qemu=$!
trap 'kill "$qemu" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start=$SECONDS size=0 heard=$SECONDS
while kill -0 "$qemu" 2>/dev/null; do
  sleep 1
  now=$(stat -c %s "$serial")
  if [ "$now" != "$size" ]; then size=$now heard=$SECONDS; fi
  stalled=""
  if [ $((SECONDS - heard)) -ge "$silence" ]; then
    stalled="the board has said nothing for $silence s: it has stalled"
  elif [ $((SECONDS - start)) -ge "$seconds" ]; then
    stalled="the board still runs after $seconds s"
  fi
  if [ -n "$stalled" ]; then
    kill "$qemu" 2>/dev/null || true
    wait "$qemu" 2>/dev/null || true
    echo "board: $stalled, $((SECONDS - start)) s after its boot; its last lines:"
    tail -n 15 "$serial"
    exit 124
  fi
done
wait "$qemu"
