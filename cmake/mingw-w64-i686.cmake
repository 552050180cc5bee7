# Cross-compiling the 32-bit Windows program (i686) with Debian's MinGW-w64.
set(KESTRUNE_WINDOWS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
