#!/bin/bash
# Renders the program's pictures and icons from their SVG sources.
#
# The PNGs are committed, so building the program does not need this script;
# run it after editing an SVG under resources/images/ and commit the results.
# Needs rsvg-convert (Debian package librsvg2-bin) and the DejaVu fonts
# (fonts-dejavu-core), which the banner and the button text use; the Windows
# program's bitmaps and icon also need ImageMagick's convert (imagemagick).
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

echo "Windows program's bitmaps and icon:"
# Plain bitmap controls draw no transparency, so the logo and the button
# picture are laid over the part of the banner they cover (the logo's control
# at 17,10, the button's at 530,23) and the three become 24-bit BMPs.
windows_images="$root/resources/windows/images"
command -v convert >/dev/null || {
    echo "convert not found (apt-get install imagemagick)" >&2
    exit 1
}
mkdir -p "$windows_images"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
flatten_to_bmp() { # source.png target.bmp
    convert "$1" -background white -alpha remove -alpha off -type TrueColor BMP3:"$2"
    echo "  $2"
}
over_banner() { # picture.png width height left top target.bmp
    convert "$images/banner.png" -crop "$2x$3+$4+$5" +repage \
        "$1" -geometry +0+0 -composite "$scratch/over.png"
    flatten_to_bmp "$scratch/over.png" "$6"
}
flatten_to_bmp "$images/banner.png" "$windows_images/banner.bmp"
over_banner "$images/logo.png" 49 49 17 10 "$windows_images/logo.bmp"
over_banner "$images/follow.png" 61 24 530 23 "$windows_images/follow.bmp"
for size in 16 24; do
    rsvg-convert --width $size --height $size --format png --output "$scratch/icon-$size.png" "$images/kestrune-small.svg"
done
for size in 32 48 64 256; do
    rsvg-convert --width $size --height $size --format png --output "$scratch/icon-$size.png" "$images/kestrune.svg"
done
convert "$scratch"/icon-{16,24,32,48,64,256}.png "$windows_images/kestrune.ico"
echo "  $windows_images/kestrune.ico"
