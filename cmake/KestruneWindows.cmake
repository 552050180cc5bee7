# The Windows program: the Win32 front end, the program with its resources, its window tests and its packages.
#
# The front end (src/win32/) is a library of its own, so that the window
# tests drive the very windows the program shows.
file(GLOB KESTRUNE_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/win32/*.cpp
  ${CMAKE_SOURCE_DIR}/src/win32/*.h)
list(REMOVE_ITEM KESTRUNE_WIN32_SOURCES ${CMAKE_SOURCE_DIR}/src/win32/Project1.cpp)

add_library(kestrune_win32 STATIC ${KESTRUNE_WIN32_SOURCES})
target_link_libraries(kestrune_win32 PUBLIC kestrune_core comctl32 uxtheme gdi32 user32 shell32 ole32)

include(${CMAKE_SOURCE_DIR}/cmake/KestruneWindowsResources.cmake)

# The resources: the windows' templates, menus, pictures, icon, manifest and
# version block. The .rc includes the control ids from src/win32/.
set(KESTRUNE_WINDOWS_RESOURCES ${CMAKE_SOURCE_DIR}/resources/windows)
set(KESTRUNE_RC_INCLUDES -I${CMAKE_SOURCE_DIR}/src -I${KESTRUNE_WINDOWS_RESOURCES} -I${CMAKE_BINARY_DIR}/generated)

add_executable(kestrune WIN32 src/win32/Project1.cpp ${KESTRUNE_WINDOWS_RESOURCES}/Kestrune.rc)
set_source_files_properties(${KESTRUNE_WINDOWS_RESOURCES}/Kestrune.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/generated/kestrune.manifest;${CMAKE_SOURCE_DIR}/src/win32/ControlIds.h")
target_include_directories(kestrune PRIVATE ${CMAKE_SOURCE_DIR}/src ${KESTRUNE_WINDOWS_RESOURCES})
# Given an action, the window runs the command line's code too.
target_link_libraries(kestrune PRIVATE kestrune_win32 kestrune_cli)
# wWinMain is the entry point.
target_link_options(kestrune PRIVATE -municode)
set_target_properties(kestrune PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The command line: the console program kestrune.com beside the window's
# kestrune.exe. cmd.exe and PowerShell try .COM before .EXE (PATHEXT), so
# typing `kestrune` runs the console program, which the shell waits for and
# whose exit status it keeps; with no action it starts the window and
# returns. Explorer and the Start menu open kestrune.exe, which has no console.
add_executable(kestrune_console src/cli/Project1.cpp ${KESTRUNE_WINDOWS_RESOURCES}/KestruneConsole.rc)
set_source_files_properties(${KESTRUNE_WINDOWS_RESOURCES}/KestruneConsole.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/generated/kestrune-console.manifest;${KESTRUNE_WINDOWS_RESOURCES}/version.rc")
target_include_directories(kestrune_console PRIVATE ${KESTRUNE_WINDOWS_RESOURCES} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(kestrune_console PRIVATE kestrune_cli)
set_target_properties(kestrune_console PROPERTIES
  OUTPUT_NAME kestrune
  SUFFIX .com
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(kestrune kestrune_console)

# Langs\ and sound\ beside the program, in the build tree as when installed.
add_custom_target(kestrune_data ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/Langs ${CMAKE_BINARY_DIR}/Langs
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/sound ${CMAKE_BINARY_DIR}/sound
  COMMENT "Placing Langs\\ and sound\\ beside the program")
add_dependencies(kestrune kestrune_data)

# The packages: a portable zip and the NSIS installer, from one staged folder,
# named by architecture (x64, x86). They carry the two programs stripped of
# their debug information, which stays beside the build in kestrune.debug and
# kestrune-console.debug; each packaged program names its own
# (.gnu_debuglink), so a debugger given the build folder finds it.
set(KESTRUNE_PACKAGE_NAME kestrune-${PROJECT_VERSION}-windows-${KESTRUNE_WINDOWS_ARCHITECTURE})
set(KESTRUNE_DEBUG_FILE ${CMAKE_BINARY_DIR}/kestrune.debug)
set(KESTRUNE_CONSOLE_DEBUG_FILE ${CMAKE_BINARY_DIR}/kestrune-console.debug)
set(KESTRUNE_STAGE_PARENT ${CMAKE_BINARY_DIR}/package)
set(KESTRUNE_STAGE ${KESTRUNE_STAGE_PARENT}/Kestrune)
set(KESTRUNE_ZIP ${CMAKE_BINARY_DIR}/${KESTRUNE_PACKAGE_NAME}.zip)
set(KESTRUNE_INSTALLER ${CMAKE_BINARY_DIR}/${KESTRUNE_PACKAGE_NAME}-installer.exe)
find_program(KESTRUNE_MAKENSIS makensis)
if(KESTRUNE_MAKENSIS)
  add_custom_target(windows_packages
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KESTRUNE_STAGE_PARENT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUNE_STAGE}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:kestrune> ${KESTRUNE_DEBUG_FILE}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${KESTRUNE_DEBUG_FILE} $<TARGET_FILE:kestrune>
            ${KESTRUNE_STAGE}/kestrune.exe
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:kestrune_console> ${KESTRUNE_CONSOLE_DEBUG_FILE}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${KESTRUNE_CONSOLE_DEBUG_FILE}
            $<TARGET_FILE:kestrune_console> ${KESTRUNE_STAGE}/kestrune.com
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/Langs ${KESTRUNE_STAGE}/Langs
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/sound ${KESTRUNE_STAGE}/sound
    COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUNE_WINDOWS_RESOURCES}/images/kestrune.ico ${KESTRUNE_STAGE_PARENT}/kestrune.ico
    COMMAND ${CMAKE_COMMAND} -E rm -f ${KESTRUNE_ZIP}
    # CMake's own zip marks names as UTF-8, so that Windows unpacks
    # Español.ini and Русский.ini under their names.
    COMMAND ${CMAKE_COMMAND} -E chdir ${KESTRUNE_STAGE_PARENT} ${CMAKE_COMMAND} -E tar cf ${KESTRUNE_ZIP} --format=zip Kestrune
    COMMAND ${KESTRUNE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DARCH=${KESTRUNE_WINDOWS_ARCHITECTURE}
            -DSTAGE=${KESTRUNE_STAGE}
            -DOUTFILE=${KESTRUNE_INSTALLER} ${CMAKE_SOURCE_DIR}/packaging/windows/kestrune.nsi
    DEPENDS kestrune kestrune_console
    BYPRODUCTS ${KESTRUNE_ZIP} ${KESTRUNE_INSTALLER} ${KESTRUNE_DEBUG_FILE} ${KESTRUNE_CONSOLE_DEBUG_FILE}
    COMMENT "Packaging ${KESTRUNE_PACKAGE_NAME}.zip and ${KESTRUNE_PACKAGE_NAME}-installer.exe"
    VERBATIM)
endif()

# The scan benchmark of the window under Wine (bench/windows/run.sh).
add_subdirectory(${CMAKE_SOURCE_DIR}/bench/windows ${CMAKE_BINARY_DIR}/bench/windows)

if(KESTRUNE_BUILD_TESTS)
  # The windows driven through their controls' messages, in the test's own
  # process; the test program carries the program's resources (templates,
  # menus, pictures, manifest) so that it makes the very same windows.
  add_executable(test_win32_window tests/windows/test_win32_window.cpp ${KESTRUNE_WINDOWS_RESOURCES}/Kestrune.rc)
  target_include_directories(test_win32_window PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests
                                                    ${KESTRUNE_WINDOWS_RESOURCES})
  target_link_libraries(test_win32_window PRIVATE kestrune_win32 GTest::gtest_main)
  # The update check asks the version servers of tests/windows/WindowsTests.cmake.
  target_compile_definitions(test_win32_window PRIVATE KESTRUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTRUNE_REPLY_SERVERS_FILE="${CMAKE_BINARY_DIR}/tests/reply-servers/ports.txt")
  add_dependencies(test_win32_window kestrune_data)
  # Needs a display: ./dev windows runs the tests under xvfb-run.
  add_test(NAME test_win32_window
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/run-gui-test.sh $<TARGET_FILE:test_win32_window>
            ${CMAKE_BINARY_DIR}/test_win32_window.log)
  set_tests_properties(test_win32_window PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED windows_reply_servers)

  # The probe that waits for the installed program's window and closes it.
  add_executable(window_probe tests/windows/window_probe.cpp)
  target_include_directories(window_probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_options(window_probe PRIVATE -municode)
  set_target_properties(window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # The probe that drives the installer's wizard page by page.
  add_executable(wizard_probe tests/windows/wizard_probe.cpp)
  target_link_options(wizard_probe PRIVATE -municode)
  set_target_properties(wizard_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # The installer, installed through its wizard and silently, and uninstalled
  # silently, in a Wine prefix of its own (32-bit for the 32-bit installer);
  # the packages are made before the tests run (./dev windows).
  if(TARGET windows_packages)
    add_test(NAME test_windows_installer
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/test_installer.sh ${KESTRUNE_INSTALLER}
              $<TARGET_FILE:window_probe> $<TARGET_FILE:wizard_probe> ${KESTRUNE_WINDOWS_ARCHITECTURE}
              ${CMAKE_BINARY_DIR})
    set_tests_properties(test_windows_installer PROPERTIES TIMEOUT 600)
    add_test(NAME test_windows_zip
      COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/windows/test_zip.py ${KESTRUNE_ZIP} ${CMAKE_SOURCE_DIR})
  endif()
endif()
