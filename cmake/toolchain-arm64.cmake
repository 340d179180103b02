# Cross build for arm64 (a Raspberry Pi with a 64-bit OS) on a Debian amd64
# machine: Debian's cross compiler, the arm64 libraries installed beside the
# host's (multiarch, scripts/setup), and qemu-user to run the tests and the
# programs. The emulator is called directly with the library root "/", so
# no binfmt registration is needed:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)
# pkg-config finds the arm64 libraries' files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
