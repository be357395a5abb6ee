# The arm64 package's build (64-bit Raspberry Pi OS, Debian arm64) with Debian's aarch64-linux-gnu
# tools; the tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(debian_triplet aarch64-linux-gnu)
set(debian_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(PELMIRAD_DEB_ARCHITECTURE arm64)
set(PELMIRAD_SYSCALL_ARCHITECTURE arm64)
