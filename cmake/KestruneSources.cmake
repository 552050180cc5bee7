# Every source of the program but its entry point goes into kestrune_core, so
# that the tests and benchmarks link the very code the program runs. New files
# under src/ and src/platform/ are picked up without editing this list.
file(GLOB KESTRUNE_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp
  ${CMAKE_SOURCE_DIR}/src/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/*.h
  ${CMAKE_SOURCE_DIR}/resources/*.ui)
list(REMOVE_ITEM KESTRUNE_CORE_SOURCES ${CMAKE_SOURCE_DIR}/src/Project1.cpp)
