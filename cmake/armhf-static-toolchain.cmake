# The armhf package's build: a static ARMv5TE executable from Debian's armel (arm-linux-gnueabi)
# tools. Debian's armhf start files and libgcc are ARMv7 Thumb-2 code, which dies with SIGILL on the
# ARMv6 boards (Raspberry Pi 1, Zero, Zero W) whose Raspberry Pi OS calls itself armhf too; a static
# armel executable runs on ARMv5T and up whatever C library the board has, and the program uses no
# floating point, so the float ABI of the board's userland does not matter. Only the program itself
# is static; the tests and the stand-in use the armel C library, all under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(debian_triplet arm-linux-gnueabi)
set(debian_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(PELMIRAD_STATIC ON)
set(PELMIRAD_DEB_ARCHITECTURE armhf)
# The service manager of a board may be 64-bit (64-bit Raspberry Pi OS with armhf added).
set(PELMIRAD_SYSCALL_ARCHITECTURE arm)
