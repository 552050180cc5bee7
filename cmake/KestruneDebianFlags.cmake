# The compiler and linker flags Debian builds its packages with.
#
# With KESTRUNE_DEBIAN_FLAGS on, the flags of dpkg-buildflags (from dpkg-dev)
# with every hardening feature asked for are added to the build: fortified
# library calls, the stack protector, read-only relocations bound at start
# (relro, bindnow) and a position-independent program. The Debian package is
# built this way (see .ci/run).
option(KESTRUNE_DEBIAN_FLAGS "Build with the flags of dpkg-buildflags, hardening included (for the Debian package)" OFF)
if(NOT KESTRUNE_DEBIAN_FLAGS)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE KESTRUNE_DEB_${kind}
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_C_FLAGS " ${KESTRUNE_DEB_CPPFLAGS} ${KESTRUNE_DEB_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${KESTRUNE_DEB_CPPFLAGS} ${KESTRUNE_DEB_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${KESTRUNE_DEB_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${KESTRUNE_DEB_LDFLAGS}")
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Debian build flags: ${KESTRUNE_DEB_CPPFLAGS} ${KESTRUNE_DEB_CXXFLAGS} ${KESTRUNE_DEB_LDFLAGS}")
