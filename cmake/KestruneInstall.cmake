# Installation and the Debian package.
#
# The program looks for Langs/ and sound/ in its own folder (found through
# /proc/self/exe, links resolved), so the three stay together in
# <prefix>/lib/kestrune/; <prefix>/bin/kestrune is a relative link to the
# program, which keeps an installed tree working wherever it is moved.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -G DEB -B build/package

set(KESTRUNE_APP_ID org.norvasel.Kestrune)
set(KESTRUNE_PROGRAM_DIR lib/kestrune)
set(KESTRUNE_RELEASE_DATE "2026-12-15" CACHE STRING
  "Release date of this version (YYYY-MM-DD), shown in the AppStream metadata")

install(TARGETS kestrune RUNTIME DESTINATION ${KESTRUNE_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Langs ${CMAKE_SOURCE_DIR}/sound
  DESTINATION ${KESTRUNE_PROGRAM_DIR}
  PATTERN ".gitkeep" EXCLUDE)

# install() copies a link as a link, so the link is made once in the build
# tree and installed like a file.
set(KESTRUNE_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${KESTRUNE_LINK_DIR})
file(CREATE_LINK ../${KESTRUNE_PROGRAM_DIR}/kestrune ${KESTRUNE_LINK_DIR}/kestrune SYMBOLIC)
install(FILES ${KESTRUNE_LINK_DIR}/kestrune DESTINATION bin)

# Desktop entry, AppStream metadata and icons.
configure_file(${CMAKE_SOURCE_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${KESTRUNE_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION share/icons)
install(FILES ${CMAKE_SOURCE_DIR}/resources/images/kestrune.svg
  DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${KESTRUNE_APP_ID}.svg)

# The manual page, the licence and the package's changelog. Debian wants the
# manual page and the changelog compressed, reproducibly (gzip -9n).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(KESTRUNE_DOC_DIR share/doc/kestrune)
set(KESTRUNE_GZIPPED_DIR ${CMAKE_BINARY_DIR}/packaging)
foreach(source kestrune.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${KESTRUNE_GZIPPED_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUNE_GZIPPED_DIR}
    COMMAND sh -c "${GZIP_PROGRAM} -9n -c \"$1\" > \"$2\"" gzip
      ${CMAKE_SOURCE_DIR}/packaging/${source} ${KESTRUNE_GZIPPED_DIR}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${source}
    VERBATIM)
  list(APPEND KESTRUNE_GZIPPED_FILES ${KESTRUNE_GZIPPED_DIR}/${name}.gz)
endforeach()
add_custom_target(kestrune_docs ALL DEPENDS ${KESTRUNE_GZIPPED_FILES})
install(FILES ${KESTRUNE_GZIPPED_DIR}/kestrune.1.gz DESTINATION share/man/man1)
install(FILES ${KESTRUNE_GZIPPED_DIR}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION ${KESTRUNE_DOC_DIR})

# The Debian package. dpkg-shlibdeps (from dpkg-dev) turns the libraries the
# program links into package dependencies, so apt pulls in Qt, libcurl and
# ALSA by itself. What the program loads at run time without linking it is
# named here: Qt's platform plugins (without them the window cannot start).
# Recommended: xdg-open, which opens web pages and folders from the window,
# and the Wayland platform plugin for Wayland desktops (XWayland serves without).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Norvasel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find and remove the thumbs.db files Windows leaves in folders")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrune walks a folder tree, lists every thumbs.db thumbnail cache that\n"
  "Windows Explorer left in it, and removes the ones you keep ticked: plainly,\n"
  "or by overwriting each file several times before deleting it.\n"
  ".\n"
  "Its command line lists, deletes, wipes or moves to the trash the same files\n"
  "without a display, for scripts, servers and NAS boxes.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Kestrune developers <kestrune@norvasel.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune developers <kestrune@norvasel.example>")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTRUNE_PRODUCT_PAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# The compiler's version stamps (.comment) serve nobody in the packaged
# program; the version note the update check reads stays.
if(KESTRUNE_DEBIAN_FLAGS AND CMAKE_OBJCOPY)
  add_custom_command(TARGET kestrune POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:kestrune>
    VERBATIM)
endif()
