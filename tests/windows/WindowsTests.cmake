# What the Windows tests need beyond the test kit, included by tests/CMakeLists.txt
# in the Windows build once every test program is made:
#
# - every test program carries the program's version block, so that the
#   version read back is a real resource;
# - the version query is tested against the Linux tests' HTTP server: a host
#   program (ReplyServers.cpp, built with the host's compiler) that a CTest
#   fixture starts before the tests and ends after them. Wine reaches the
#   host's 127.0.0.1.

include(${CMAKE_SOURCE_DIR}/cmake/KestruneWindowsResources.cmake)

set(KESTRUNE_REPLY_SERVERS_DIR ${CMAKE_CURRENT_BINARY_DIR}/reply-servers)
foreach(source IN LISTS KESTRUNE_TEST_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  if(NOT TARGET ${name})
    continue()
  endif()
  kestrune_add_version_resource(${name})
  target_compile_definitions(${name} PRIVATE
    KESTRUNE_VERSION_TEXT="${PROJECT_VERSION}"
    KESTRUNE_REPLY_SERVERS_FILE="${KESTRUNE_REPLY_SERVERS_DIR}/ports.txt")
endforeach()

find_program(KESTRUNE_HOST_CXX NAMES g++ c++ REQUIRED)
set(reply_servers ${KESTRUNE_REPLY_SERVERS_DIR}/reply_servers)
add_custom_command(
  OUTPUT ${reply_servers}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUNE_REPLY_SERVERS_DIR}
  COMMAND ${KESTRUNE_HOST_CXX} -std=c++20 -O1 -pthread -I${CMAKE_CURRENT_SOURCE_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/windows/ReplyServers.cpp -o ${reply_servers}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/ReplyServers.cpp ${CMAKE_CURRENT_SOURCE_DIR}/update/LocalHttpServer.h
  COMMENT "Building the version servers of the Windows tests for the host")
add_custom_target(windows_reply_servers ALL DEPENDS ${reply_servers})

add_test(NAME windows_reply_servers_start
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/reply-servers.sh start ${reply_servers} ${KESTRUNE_REPLY_SERVERS_DIR})
add_test(NAME windows_reply_servers_stop
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/reply-servers.sh stop ${KESTRUNE_REPLY_SERVERS_DIR})
set_tests_properties(windows_reply_servers_start PROPERTIES FIXTURES_SETUP windows_reply_servers)
set_tests_properties(windows_reply_servers_stop PROPERTIES FIXTURES_CLEANUP windows_reply_servers)
if(TARGET test_windows_update_query)
  set_tests_properties(test_windows_update_query PROPERTIES FIXTURES_REQUIRED windows_reply_servers)
endif()

# The command line's tests run the console program and the window program
# themselves, through cmd.exe, batch files and a console of their own. The
# Recycle Bin they fill is Wine's trash in a folder of the build's own
# (XDG_DATA_HOME), never the user's.
if(TARGET test_windows_command_line)
  add_dependencies(test_windows_command_line kestrune_console kestrune)
  target_compile_definitions(test_windows_command_line PRIVATE
    KESTRUNE_CONSOLE_PROGRAM="$<TARGET_FILE:kestrune_console>"
    KESTRUNE_WINDOW_PROGRAM_EXE="$<TARGET_FILE:kestrune>")
  target_link_libraries(test_windows_command_line PRIVATE shell32 shlwapi ole32)
  set_tests_properties(test_windows_command_line PROPERTIES
    ENVIRONMENT "XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/command-line-data-home")
endif()
