# Cross-compiling the Windows program with Debian's MinGW-w64, POSIX thread model; included by the two toolchains.
#
# The toolchain file that includes this sets KESTRUNE_WINDOWS_PROCESSOR
# (x86_64 or i686) first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRUNE_WINDOWS_PROCESSOR})

set(KESTRUNE_MINGW_PREFIX ${KESTRUNE_WINDOWS_PROCESSOR}-w64-mingw32)
# The -posix compilers: the win32 thread model has no std::thread.
set(CMAKE_C_COMPILER ${KESTRUNE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUNE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUNE_MINGW_PREFIX}-windres)
set(CMAKE_ASM_COMPILER ${KESTRUNE_MINGW_PREFIX}-gcc-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program needs only Windows' own DLLs: the compiler's runtime libraries
# (libstdc++, libgcc, winpthread) are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
