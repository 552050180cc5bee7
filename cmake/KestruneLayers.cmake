# Which folder of src/ may include which: the check that keeps the layers' includes pointing down.
#
# Included at configure time, and run again by the build (cmake -P, with
# KESTRUNE_SOURCE_DIR set) whenever a source changes, so that a wrong include
# stops the build before anything is compiled. Every source of src/ is
# checked, whichever platform is being built, so that a Linux build also
# catches a wrong include in the Windows sources. Each wrong include is
# reported with its file, the include and the rule it breaks.
#
# The layers, bottom up, and what each may include besides itself:
#   src/text/             the codecs: nothing else
#   src/platform/*        the platform interface and the code both backends
#                         share: the codecs
#   src/platform/posix/, src/platform/win32/
#                         a backend: the interface and the codecs
#   src/core/             the interface and the codecs
#   src/app/              src/core/, the interface and the codecs
#   src/cli/, src/qt/, src/win32/
#                         a front end: src/app/, src/core/, the interface and
#                         the codecs; never another front end, but for the
#                         hand-over named in KESTRUNE_LAYER_HANDOVERS
# Qt's headers (<Q...>, <q...>.h, and the forms' ui_*.h that uic makes) are
# for src/qt/ alone. Headers generated into the build tree (BuildConfig.h) may
# be included anywhere; tests, benchmarks and fuzz targets may include anything.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
else()
  set(KESTRUNE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()

set(KESTRUNE_GENERATED_HEADERS BuildConfig.h)

# A window program answers the command line's actions with the command line's
# own code before it makes any window (src/qt/Project1.cpp, and on Windows
# src/win32/Project1.cpp, which also runs it on the console it was started
# from), so that it never does less than `kestrune`: those files alone may
# include src/cli/.
set(KESTRUNE_LAYER_HANDOVERS "qt/Project1.cpp=cli" "win32/Project1.cpp=cli")

# kestrune_layer_of(<path below src/> <variable>): the layer a source or an
# included file belongs to, or "" for none.
function(kestrune_layer_of path variable)
  if(path MATCHES "^text/")
    set(layer text)
  elseif(path MATCHES "^platform/posix/")
    set(layer posix)
  elseif(path MATCHES "^platform/win32/")
    set(layer win32-backend)
  elseif(path MATCHES "^platform/[^/]+$")
    set(layer platform)
  elseif(path MATCHES "^(core|app|cli|qt|win32)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer "")
  endif()
  set(${variable} ${layer} PARENT_SCOPE)
endfunction()

# What each layer may include, and the rule as it is told.
set(KESTRUNE_MAY_INCLUDE_text text)
set(KESTRUNE_MAY_INCLUDE_platform platform text)
set(KESTRUNE_MAY_INCLUDE_posix posix platform text)
set(KESTRUNE_MAY_INCLUDE_win32-backend win32-backend platform text)
set(KESTRUNE_MAY_INCLUDE_core core platform text)
set(KESTRUNE_MAY_INCLUDE_app app core platform text)
foreach(frontend IN ITEMS cli qt win32)
  set(KESTRUNE_MAY_INCLUDE_${frontend} ${frontend} app core platform text)
endforeach()

set(below "the platform interface (src/platform/*.h) and the codecs (src/text/)")
set(KESTRUNE_RULE_text "the codecs (src/text/) include only each other and the standard library")
set(KESTRUNE_RULE_platform
    "the platform interface (src/platform/*.h and its shared .cpp) includes only itself and the codecs (src/text/)")
set(KESTRUNE_RULE_posix "the Linux backend (src/platform/posix/) includes only itself, ${below}")
set(KESTRUNE_RULE_win32-backend "the Windows backend (src/platform/win32/) includes only itself, ${below}")
set(KESTRUNE_RULE_core "src/core/ includes only itself, ${below}")
set(KESTRUNE_RULE_app "src/app/ includes only itself, src/core/, ${below}")
foreach(frontend IN ITEMS cli qt win32)
  set(KESTRUNE_RULE_${frontend}
      "the front end src/${frontend}/ includes only itself, src/app/, src/core/, ${below}, never another front end")
endforeach()
unset(below)

# kestrune_check_layers(): stops with every wrong include of src/ listed.
function(kestrune_check_layers)
  file(GLOB_RECURSE sources RELATIVE ${KESTRUNE_SOURCE_DIR}/src
    ${KESTRUNE_SOURCE_DIR}/src/*.h ${KESTRUNE_SOURCE_DIR}/src/*.cpp)
  list(SORT sources)
  set(wrong_includes "")
  foreach(source IN LISTS sources)
    kestrune_layer_of(${source} from)
    if(NOT from)
      continue()
    endif()
    set(allowed ${KESTRUNE_MAY_INCLUDE_${from}})
    foreach(handover IN LISTS KESTRUNE_LAYER_HANDOVERS)
      if(handover MATCHES "^${source}=(.+)$")
        list(APPEND allowed ${CMAKE_MATCH_1})
      endif()
    endforeach()
    file(STRINGS ${KESTRUNE_SOURCE_DIR}/src/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(included ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_1 STREQUAL "<")
        set(system TRUE)
        set(shown "<${included}>")
      else()
        set(system FALSE)
        set(shown "\"${included}\"")
      endif()
      set(rule "")
      if(included IN_LIST KESTRUNE_GENERATED_HEADERS)
        continue()
      elseif((system AND included MATCHES "^(Q|q[a-z0-9]*\\.h$)") OR included MATCHES "^ui_[^/]*\\.h$")
        if(NOT from STREQUAL "qt")
          set(rule "Qt's headers are for src/qt/ alone")
        endif()
      elseif(system)
        continue() # the standard library and the system's headers
      else()
        kestrune_layer_of(${included} to)
        if(NOT to)
          set(rule "an include of the program's own names its folder below src/")
        elseif(NOT to IN_LIST allowed)
          set(rule ${KESTRUNE_RULE_${from}})
        endif()
      endif()
      if(rule)
        list(APPEND wrong_includes "src/${source} includes ${shown}: ${rule}")
      endif()
    endforeach()
  endforeach()
  if(wrong_includes)
    list(JOIN wrong_includes "\n  " report)
    message(FATAL_ERROR "Includes that do not point down the layers (cmake/KestruneLayers.cmake):\n  ${report}\n")
  endif()
endfunction()

kestrune_check_layers()
