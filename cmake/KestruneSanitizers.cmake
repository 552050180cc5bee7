# Builds instrumented by the compiler's sanitizers, for CI and for hunting
# memory, undefined-behaviour and data-race faults:
#
#   cmake -DKESTRUNE_SANITIZE=address,undefined ...   (one build for both)
#   cmake -DKESTRUNE_SANITIZE=thread ...
#
# Every target made after this file is included gets the flags. A sanitizer
# report ends the program (no recovery), so a test that triggers one fails.
# .ci/sanitizers/ holds the run-time options and the suppressions for
# reports inside the uninstrumented system libraries.

set(KESTRUNE_SANITIZE "" CACHE STRING
  "Comma-separated sanitizers to build with, such as address,undefined or thread; empty for none")

if(KESTRUNE_SANITIZE)
  if(KESTRUNE_SANITIZE MATCHES "thread" AND KESTRUNE_SANITIZE MATCHES "address")
    message(FATAL_ERROR "KESTRUNE_SANITIZE: thread and address cannot be combined in one build")
  endif()
  set(_kestrune_sanitize_flags
    -fsanitize=${KESTRUNE_SANITIZE}
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${_kestrune_sanitize_flags}>")
  add_link_options(-fsanitize=${KESTRUNE_SANITIZE})
  message(STATUS "Sanitizers: ${KESTRUNE_SANITIZE}")
endif()
