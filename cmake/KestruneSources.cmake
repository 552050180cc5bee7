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

# Which folder may include which (cmake/KestruneLayers.cmake): checked now,
# and again by the build whenever a source of src/ changes, before anything
# is compiled. The core, the platform layer and the command line include no
# Qt header, so that the core builds on a machine without Qt's packages and
# the command line runs without a display.
include(${CMAKE_SOURCE_DIR}/cmake/KestruneLayers.cmake)
file(GLOB_RECURSE KESTRUNE_LAYERED_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/layers-checked.stamp
  COMMAND ${CMAKE_COMMAND} -DKESTRUNE_SOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/KestruneLayers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers-checked.stamp
  DEPENDS ${KESTRUNE_LAYERED_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/KestruneLayers.cmake
  COMMENT "Checking that the includes of src/ point down the layers"
  VERBATIM)
add_custom_target(kestrune_layers DEPENDS ${CMAKE_BINARY_DIR}/layers-checked.stamp)
