# Cross build for armhf (a Raspberry Pi with a 32-bit OS) on a Debian amd64
# machine: Debian's cross compiler, the armhf libraries installed beside the
# host's (multiarch, scripts/setup), and qemu-user to run the tests and the
# programs. The emulator is called directly with the library root "/", so
# no binfmt registration is needed:
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -L /)
# pkg-config finds the armhf libraries' files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
# GCC notes at every std::vector of a struct that the argument passing of
# such types changed in GCC 7.1; everything here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
