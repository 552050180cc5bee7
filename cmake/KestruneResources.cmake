# The header band's pictures and the window icon, compiled into the program
# as Qt resources (":/images/<name>.png"). Adding them to kestrune_qt through
# qt_add_resources makes Qt link them as an object library into every program
# that uses the front end, so the tests see the same pictures as the program; a
# plain .qrc in a static library would be dropped by the linker.
#
# The PNGs are rendered from the SVGs beside them by tools/render-images.sh.
set(KESTRUNE_IMAGE_DIR ${CMAKE_SOURCE_DIR}/resources/images)

qt_add_resources(kestrune_qt "kestrune_images"
  PREFIX "/images"
  BASE ${KESTRUNE_IMAGE_DIR}
  FILES
    ${KESTRUNE_IMAGE_DIR}/banner.png
    ${KESTRUNE_IMAGE_DIR}/logo.png
    ${KESTRUNE_IMAGE_DIR}/follow.png
    ${KESTRUNE_IMAGE_DIR}/kestrune.png)
