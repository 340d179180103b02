# The Debian package of the programs, their manual pages and the guide:
# `cpack -G DEB` in a build directory, or scripts/package for an optimised
# build. Its run-time dependencies are computed from the programs' shared
# libraries (dpkg-shlibdeps).
#
# The package is for the architecture the build is for: Debian's name for
# the compiler's target (amd64, or arm64 and armhf in a cross build with a
# toolchain file of cmake/). dpkg-shlibdeps then looks the libraries up
# among that architecture's (installed beside the host's, multiarch): cpack
# runs it with DEB_HOST_ARCH set, from the file below.
execute_process(
  COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
  OUTPUT_VARIABLE MURIV_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT MURIV_DEB_ARCH)
  message(FATAL_ERROR "No Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MURIV_DEB_ARCH})
file(WRITE ${PROJECT_BINARY_DIR}/cpack-architecture.cmake
     "set(ENV{DEB_HOST_ARCH} ${MURIV_DEB_ARCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-architecture.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murivane)
set(CPACK_PACKAGE_VENDOR Murivane)
set(CPACK_PACKAGE_CONTACT "Murivane maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "coloured graffiti wall door for bulletin board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "Callers of a bulletin board system read and write short graffiti in
which every character has its own foreground and background colour.
 - muriv, the door: started by the BBS for one caller on standard input
   and output, a serial line or the socket that DOOR32.SYS names
 - murlink: carries posts between BBSs over FidoNet-style mail, with
   binkd or a mailer's netmail directory
 - murivscr: writes the wall as ANSI and text bulletins, a web page and
   a JSON feed
The data files are compatible with the wall's DOS release.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS binkd)
set(CPACK_STRIP_FILES ON)
include(CPack)
