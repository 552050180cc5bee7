#!/bin/bash
# Renders the program's pictures and icons from their SVG sources.
#
# The PNGs are committed, so building the program does not need this script;
# run it after editing an SVG under resources/images/ and commit the results.
# Needs rsvg-convert (Debian package librsvg2-bin) and the DejaVu fonts
# (fonts-dejavu-core), which the banner and the button text use.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
images="$root/resources/images"
icons="$root/packaging/icons/hicolor"
icon_name=org.norvasel.Kestrune

command -v rsvg-convert >/dev/null || {
    echo "rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
}

render() { # source width height target
    mkdir -p "$(dirname "$4")"
    rsvg-convert --width "$2" --height "$3" --format png --output "$4" "$1"
    echo "  $4"
}

echo "Pictures compiled into the program:"
render "$images/banner.svg" 769 66 "$images/banner.png"
render "$images/follow.svg" 61 24 "$images/follow.png"
render "$images/kestrune.svg" 48 48 "$images/logo.png"
render "$images/kestrune.svg" 128 128 "$images/kestrune.png"

echo "Desktop icons:"
# Below 32 pixels the thumbnails would blur into noise; a simpler drawing
# with a larger bird is used there.
for size in 16 24; do
    render "$images/kestrune-small.svg" $size $size "$icons/${size}x${size}/apps/$icon_name.png"
done
for size in 32 48 64 128 256; do
    render "$images/kestrune.svg" $size $size "$icons/${size}x${size}/apps/$icon_name.png"
done
