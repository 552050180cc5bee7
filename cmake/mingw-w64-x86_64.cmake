# Cross-compiling the 64-bit Windows program (x86_64) with Debian's MinGW-w64.
set(KESTRUNE_WINDOWS_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
