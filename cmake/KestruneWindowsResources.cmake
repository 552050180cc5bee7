# The version block of the Windows program files (resources/windows/version.rc),
# its numbers taken from the project's version, and the manifests of the
# window and the console program, all naming the architecture the programs are
# built for.
# x64 or x86: the architecture's name in the packages' names and the version
# block; the manifest's name for it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KESTRUNE_WINDOWS_ARCHITECTURE x64)
  set(KESTRUNE_MANIFEST_ARCHITECTURE amd64)
else()
  set(KESTRUNE_WINDOWS_ARCHITECTURE x86)
  set(KESTRUNE_MANIFEST_ARCHITECTURE x86)
endif()
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/kestrune.manifest.in
  ${CMAKE_BINARY_DIR}/generated/kestrune.manifest @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/kestrune-console.manifest.in
  ${CMAKE_BINARY_DIR}/generated/kestrune-console.manifest @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/VersionNumbers.h.in
  ${CMAKE_BINARY_DIR}/generated/VersionNumbers.h @ONLY)

# kestrune_add_version_resource(<target>): links the version block into a
# program, so that GetFileVersionInfoW finds it in the file. The program's own
# .rc may include version.rc instead (its folder and the generated folder are
# on the resource compiler's path).
function(kestrune_add_version_resource target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/resources/windows/version.rc)
  target_include_directories(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/resources/windows
    ${CMAKE_BINARY_DIR}/generated)
endfunction()
