# The program's sources by layer. Every source but the entry points goes into
# the libraries, so that the tests and benchmarks link the very code the
# programs run. New files in these folders are picked up without editing here.
#   src/text/            the text codecs: UTF-16, language-file and settings text
#   src/core/            the engines: no toolkit
#   src/app/             the windows' behaviour over an abstract view: no toolkit
#   src/platform/        the platform layer's interface, the test hooks both
#                        backends read, and the code both backends share
#   src/platform/posix/  its Linux backend
#   src/platform/win32/  its Windows backend (the build for Windows takes it
#                        in place of the Linux one)
#   src/cli/             the command line: a front end without a toolkit
#   src/qt/              the Qt front end: the windows and what needs Qt
if(WIN32)
  set(KESTRUNE_PLATFORM_BACKEND win32)
else()
  set(KESTRUNE_PLATFORM_BACKEND posix)
endif()
file(GLOB KESTRUNE_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/text/*.cpp
  ${CMAKE_SOURCE_DIR}/src/text/*.h
  ${CMAKE_SOURCE_DIR}/src/core/*.cpp
  ${CMAKE_SOURCE_DIR}/src/core/*.h
  ${CMAKE_SOURCE_DIR}/src/app/*.cpp
  ${CMAKE_SOURCE_DIR}/src/app/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/${KESTRUNE_PLATFORM_BACKEND}/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/${KESTRUNE_PLATFORM_BACKEND}/*.h)
file(GLOB KESTRUNE_CLI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/cli/*.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/*.h)
file(GLOB KESTRUNE_QT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/qt/*.cpp
  ${CMAKE_SOURCE_DIR}/src/qt/*.h
  ${CMAKE_SOURCE_DIR}/resources/*.ui)
# The programs' entry points are not in the libraries.
list(REMOVE_ITEM KESTRUNE_CLI_SOURCES ${CMAKE_SOURCE_DIR}/src/cli/Project1.cpp)
list(REMOVE_ITEM KESTRUNE_QT_SOURCES ${CMAKE_SOURCE_DIR}/src/qt/Project1.cpp)

# The core and the platform layer know no toolkit, so that the core builds on
# a machine without Qt's packages and under other front ends: a file there
# that includes a Qt header or a window header is a configure error. The
# command line holds the same rule, so that it runs without a display.
foreach(source IN LISTS KESTRUNE_CORE_SOURCES KESTRUNE_CLI_SOURCES)
  file(STRINGS ${source} upward_includes REGEX "^[ \t]*#[ \t]*include[ \t]*(<Q|\"qt/)")
  if(upward_includes)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    message(FATAL_ERROR "${relative} includes a Qt or window header; the core, the platform layer and the command line must not")
  endif()
endforeach()
