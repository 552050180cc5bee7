# The program's sources by layer. Every source but the entry point goes into
# the libraries, so that the tests and benchmarks link the very code the
# program runs. New files in these folders are picked up without editing here.
#   src/core/            the engines: no toolkit
#   src/platform/        the platform layer's interface
#   src/platform/posix/  its Linux backend
#   src/qt/              the Qt front end: the windows and what needs Qt
file(GLOB KESTRUNE_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/core/*.cpp
  ${CMAKE_SOURCE_DIR}/src/core/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/posix/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/posix/*.h)
file(GLOB KESTRUNE_QT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/qt/*.cpp
  ${CMAKE_SOURCE_DIR}/src/qt/*.h
  ${CMAKE_SOURCE_DIR}/resources/*.ui)
list(REMOVE_ITEM KESTRUNE_QT_SOURCES ${CMAKE_SOURCE_DIR}/src/qt/Project1.cpp)

# The core and the platform layer know no toolkit: the core builds on a
# machine without Qt's packages.
#
# TEMPORARY EXCEPTION, to be emptied as the engines leave Qt behind: these
# files under src/core and src/platform still include Qt headers. While any
# of them does, kestrune_core links Qt Core and Gui, and a build with
# KESTRUNE_QT=OFF stops at configure time naming them. One that includes a
# window header (under qt/) is built into kestrune_qt instead, beside the
# window it reaches into. A file listed here that no longer includes Qt is
# simply passed over.
set(KESTRUNE_CORE_FILES_STILL_ON_QT
  src/core/FileWipe.cpp
  src/core/FileSizeText.cpp
  src/core/FileSizeText.h
  src/core/TextDecoding.cpp
  src/core/TextDecoding.h
  src/core/UpdateCheckTime.cpp
  src/core/UpdateCheckTime.h
  src/core/VersionFile.h
  src/core/uFunctions.cpp
  src/core/uFunctions.h
  src/core/uRegistryFunctions.cpp
  src/core/uRegistryFunctions.h
  src/platform/ProfileReader.h
  src/platform/RegistryFile.h
  src/platform/posix/EventPump.cpp
  src/platform/posix/ProfileReader.cpp
  src/platform/posix/RegistryFile.cpp)

# The core files that include a Qt header now. One outside the list above is
# an error: the list only ever shrinks.
set(KESTRUNE_CORE_QT_INCLUDERS)
foreach(source IN LISTS KESTRUNE_CORE_SOURCES)
  file(STRINGS ${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*(<Q|\"qt/)")
  if(qt_includes)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    list(APPEND KESTRUNE_CORE_QT_INCLUDERS ${relative})
  endif()
  file(STRINGS ${source} window_includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"qt/")
  if(window_includes)
    list(REMOVE_ITEM KESTRUNE_CORE_SOURCES ${source})
    list(APPEND KESTRUNE_QT_SOURCES ${source})
  endif()
endforeach()
foreach(relative IN LISTS KESTRUNE_CORE_QT_INCLUDERS)
  if(NOT relative IN_LIST KESTRUNE_CORE_FILES_STILL_ON_QT)
    message(FATAL_ERROR "${relative} includes a Qt header; the core and the platform layer must not")
  endif()
endforeach()
