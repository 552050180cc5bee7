# Installation and the two Debian packages.
#
# Two components, one package each:
#   cli     (package kestrune):    the command line, its manual page, shell
#                                  completions and the systemd units that
#                                  clean a folder on a schedule; no toolkit;
#   window  (package kestrune-qt): the window with Langs/ and sound/, the
#                                  desktop entry, icons, AppStream metadata
#                                  and the file managers' "scan this folder"
#                                  actions; it depends on the first.
#
# Both programs live in <prefix>/lib/kestrune/: the window looks for Langs/
# and sound/ beside its own file (found through /proc/self/exe, links
# resolved), and the command line starts the window from beside its own file.
# <prefix>/bin/kestrune is a relative link to the command line, which keeps an
# installed tree working wherever it is moved.
#
#   cmake --install build --prefix /usr/local [--component cli]
#   cpack --config build/CPackConfig.cmake -G DEB -B build/package

set(KESTRUNE_APP_ID org.norvasel.Kestrune)
set(KESTRUNE_PROGRAM_DIR lib/kestrune)
set(KESTRUNE_RELEASE_DATE "2026-12-15" CACHE STRING
  "Release date of this version (YYYY-MM-DD), shown in the AppStream metadata")
set(KESTRUNE_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
  "Where the systemd units go, below the prefix")

# ---- The command line ----------------------------------------------------

install(TARGETS kestrune RUNTIME DESTINATION ${KESTRUNE_PROGRAM_DIR} COMPONENT cli)

# install() copies a link as a link, so the link is made once in the build
# tree and installed like a file.
set(KESTRUNE_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${KESTRUNE_LINK_DIR})
file(CREATE_LINK ../${KESTRUNE_PROGRAM_DIR}/kestrune ${KESTRUNE_LINK_DIR}/kestrune SYMBOLIC)
install(FILES ${KESTRUNE_LINK_DIR}/kestrune DESTINATION bin COMPONENT cli)

# Shell completions, where each shell looks for the completions of packages.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/kestrune.bash
  DESTINATION share/bash-completion/completions RENAME kestrune COMPONENT cli)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/_kestrune
  DESTINATION share/zsh/vendor-completions COMPONENT cli)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/kestrune.fish
  DESTINATION share/fish/vendor_completions.d COMPONENT cli)

# The systemd units that clean a folder every day. The service names the
# command by its installed path, which is known only when installing (CPack
# installs below a staging folder with the package's own prefix).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/kestrune-clean@.timer
  DESTINATION ${KESTRUNE_SYSTEMD_UNIT_DIR} COMPONENT cli)
# It is written straight to its place (installs into several prefixes may run
# at once) and listed in the install manifest like the files install() copies.
install(CODE "
  set(KESTRUNE_COMMAND \"\${CMAKE_INSTALL_PREFIX}/bin/kestrune\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KESTRUNE_SYSTEMD_UNIT_DIR}/kestrune-clean@.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/systemd/kestrune-clean@.service.in\" \"\${unit}\" @ONLY)
  file(CHMOD \"\${unit}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
" COMPONENT cli)

# The manual page, the licence and the packages' changelog. Debian wants the
# manual page and the changelog compressed, reproducibly (gzip -9n), and
# each package's own copy of the licence and changelog.
find_program(GZIP_PROGRAM gzip REQUIRED)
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
install(FILES ${KESTRUNE_GZIPPED_DIR}/kestrune.1.gz DESTINATION share/man/man1 COMPONENT cli)
install(FILES ${KESTRUNE_GZIPPED_DIR}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION share/doc/${KESTRUNE_CLI_PACKAGE} COMPONENT cli)
# What lintian reports of each package that is not so, with the reasons
# (packaging/NOTES.md).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/kestrune.lintian-overrides
  DESTINATION share/lintian/overrides RENAME ${KESTRUNE_CLI_PACKAGE} COMPONENT cli)

# ---- The window ------------------------------------------------------------

if(TARGET kestrune_window)
  install(TARGETS kestrune_window RUNTIME DESTINATION ${KESTRUNE_PROGRAM_DIR} COMPONENT window)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/Langs ${CMAKE_SOURCE_DIR}/sound
    DESTINATION ${KESTRUNE_PROGRAM_DIR}
    COMPONENT window
    PATTERN ".gitkeep" EXCLUDE)

  # Desktop entry, AppStream metadata and icons.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/${KESTRUNE_APP_ID}.desktop
    DESTINATION share/applications COMPONENT window)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${KESTRUNE_APP_ID}.metainfo.xml
    DESTINATION share/metainfo COMPONENT window)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION share/icons COMPONENT window)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/images/kestrune.svg
    DESTINATION share/icons/hicolor/scalable/apps
    RENAME ${KESTRUNE_APP_ID}.svg
    COMPONENT window)

  # "Scan for thumbs.db" on a folder, in the file managers that take actions
  # from installed files: Dolphin (a service menu) and Nemo (an action).
  # Kestrune is no folder handler: it never declares inode/directory as a
  # type it opens, so folders keep opening in the file manager.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/file-managers/${KESTRUNE_APP_ID}.scan.desktop
    DESTINATION share/kio/servicemenus COMPONENT window)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/file-managers/${KESTRUNE_APP_ID}.scan.nemo_action
    DESTINATION share/nemo/actions COMPONENT window)

  install(FILES ${KESTRUNE_GZIPPED_DIR}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
    DESTINATION share/doc/${KESTRUNE_WINDOW_PACKAGE} COMPONENT window)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/kestrune-qt.lintian-overrides
    DESTINATION share/lintian/overrides RENAME ${KESTRUNE_WINDOW_PACKAGE} COMPONENT window)
endif()

# The compiler's version stamps (.comment) serve nobody in the packaged
# programs; the version note the update check reads stays.
if(KESTRUNE_DEBIAN_FLAGS AND CMAKE_OBJCOPY)
  foreach(program kestrune kestrune_window)
    if(TARGET ${program})
      add_custom_command(TARGET ${program} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${program}>
        VERBATIM)
    endif()
  endforeach()
endif()

# ---- The Debian packages ---------------------------------------------------
#
# dpkg-shlibdeps (from dpkg-dev) turns the libraries each program links into
# package dependencies: the C and C++ runtimes for the command line; Qt,
# libcurl and ALSA for the window. What the window loads at run time without
# linking it is named here: Qt's platform plugins (without them the window
# cannot start). It recommends xdg-open, which opens web pages and folders
# from the window, and the Wayland platform plugin for Wayland desktops
# (XWayland serves without).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Norvasel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Kestrune developers <kestrune@norvasel.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune developers <kestrune@norvasel.example>")
set(CPACK_DEBIAN_PACKAGE_SOURCE kestrune)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTRUNE_PRODUCT_PAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${KESTRUNE_CLI_PACKAGE})
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS ${KESTRUNE_WINDOW_PACKAGE})
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "Find and remove the thumbs.db files Windows leaves in folders\n"
  "Kestrune walks a folder tree, lists every thumbs.db thumbnail cache that\n"
  "Windows Explorer left in it, and removes them: plainly, by overwriting each\n"
  "file several times before deleting it, or into the desktop's trash.\n"
  ".\n"
  "This package holds the command line, for scripts, servers and NAS boxes:\n"
  "it needs no display and no toolkit, and comes with shell completions and\n"
  "systemd units that clean a folder every day. The window is in the package\n"
  "${KESTRUNE_WINDOW_PACKAGE}.")
string(JOIN "" CPACK_DEBIAN_CLI_DESCRIPTION ${CPACK_DEBIAN_CLI_DESCRIPTION})

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${KESTRUNE_WINDOW_PACKAGE})
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
  "Find and remove the thumbs.db files Windows leaves in folders (window)\n"
  "Kestrune walks a folder tree, lists every thumbs.db thumbnail cache that\n"
  "Windows Explorer left in it, and removes the ones you keep ticked: plainly,\n"
  "or by overwriting each file several times before deleting it.\n"
  ".\n"
  "This package holds the window, built with Qt, with its desktop entry and\n"
  "an action that scans a folder for thumbs.db in Dolphin and Nemo. The\n"
  "command line it depends on is in the package ${KESTRUNE_CLI_PACKAGE}.")
string(JOIN "" CPACK_DEBIAN_WINDOW_DESCRIPTION ${CPACK_DEBIAN_WINDOW_DESCRIPTION})
include(CPack)

# Without Qt the window has nothing to install, and only the command line's
# package is made.
cpack_add_component(cli)
cpack_add_component(window DEPENDS cli)
