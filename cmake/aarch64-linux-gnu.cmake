# Toolchain file for the 64-bit ARM build (scripts/arm64.sh): Debian's cross
# compiler (crossbuild-essential-arm64) against the arm64 libraries that
# multiarch installs beside the native ones (libsdl2-dev:arm64 ...).
# Programs built here run under qemu-user: CTest, test discovery and the
# build's own generators (kelvra-data) go through the emulator below.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps the arm64 libraries under the native root, in
# /usr/lib/aarch64-linux-gnu: the searches stay there and never take an
# amd64 library or its pkg-config file.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The programs run on the multiarch arm64 loader and C library
# (/lib/ld-linux-aarch64.so.1, libc6:arm64), never with -L on the cross
# toolchain's copy in /usr/aarch64-linux-gnu: that loader is another build
# of glibc than the libc.so.6 it then finds among the multiarch libraries,
# and the mixed pair hangs in the first pthread_create.
find_program(KELVRA_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVRA_QEMU_AARCH64})
