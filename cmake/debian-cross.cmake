# Shared by the toolchain files: a cross build with Debian's tools for the triplet in
# `debian_triplet`, whose tests run under `debian_emulator` with the triplet's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${debian_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${debian_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${debian_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The sysroot's loader takes the sysroot's C library, never one of the same architecture that the
# machine may have installed beside its own (multiarch), which its ld.so.cache names first: the two
# releases do not mix, and threads spin.
set(CMAKE_CROSSCOMPILING_EMULATOR ${debian_emulator} -L /usr/${debian_triplet}
    -E LD_LIBRARY_PATH=/usr/${debian_triplet}/lib)
