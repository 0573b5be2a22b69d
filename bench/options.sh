#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the opt-in colour choices buy on the photo slideshow: the pictures in a loop, a soft
# iris of 20 frames (50 ms each) between them after each has stood for a second, one palette
# over all frames, Floyd-Steinberg dithering, GIF. One row per way of making it, with the file's
# bytes and the PSNR of all its frames (each frame once) against the true-colour frames segora
# makes of the same slideshow:
#
#   segora                      today's octree palette and dither
#   segora --palette planned    PlannedPalette: the palette planned from what is shown
#   segora DitherChangesOnly    what stays still keeps its index
#   segora both                 both of them
#   ffmpeg                      palettegen (stats over all frames) -> paletteuse floyd_steinberg
#                               on the same true-colour frames
#   ImageMagick                 the same frames -> one palette (+map) with Floyd-Steinberg
#   gifski                      the same frames at quality 90
#
# Targets (printed with the figures): planned >= 2 dB above today at no more bytes; changes only
# >= 20 % smaller than today at no lower PSNR.
#
#   bench/options.sh [PICTURE...]   (default: the six photographs in tests/data/photos/)
#
# Needs ffmpeg for the PSNR (without it only the bytes are printed); the peers' rows need their
# tools and are skipped when one is missing. Not run in CI. Environment: SEGORA (the segora
# binary, default build/release/segora).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
segora=${SEGORA:-$root/build/release/segora}
if [ ! -x "$segora" ]; then
  echo "options: $segora is missing (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  pictures=("$@")
else
  pictures=("$root"/tests/data/photos/*.png)
fi
have() { command -v "$1" >/dev/null 2>&1 && echo 1 || echo 0; }
have_ffmpeg=$(have ffmpeg)
have_magick=$(have convert)
have_gifski=$(have gifski)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Builds never read or write the user's own settings.
export SEGORA_CONFIG_HOME="$work/config"
mkdir -p "$SEGORA_CONFIG_HOME"

slideshow=(--transition "Soft iris (ellipse)" --pause 100 --delay 5
  --set TransitionCustompalette=1 --set TransitionDither=1 -q)

# The reference: the same frames in true colour, and their size.
"$segora" build "${pictures[@]}" "${slideshow[@]}" --set TransitionTruecolour=1 \
  --set Supercompress=0 --format frames --frames bmp -o "$work/reference/"
frames=("$work"/reference/frame_*.bmp)
size=""
if [ "$have_ffmpeg" = 1 ]; then
  ffmpeg -v error -framerate 25 -i "$work/reference/frame_%04d.bmp" -f rawvideo -pix_fmt rgb24 \
    "$work/reference.rgb"
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x \
    "${frames[0]}")
fi

# PSNR of every frame of a GIF (decoded in full, one picture per frame) against the reference.
psnr() {
  if [ "$have_ffmpeg" != 1 ]; then
    echo "-"
    return
  fi
  ffmpeg -v error -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y "$work/decoded.rgb"
  ffmpeg -f rawvideo -pix_fmt rgb24 -s "$size" -i "$work/decoded.rgb" -f rawvideo \
    -pix_fmt rgb24 -s "$size" -i "$work/reference.rgb" -lavfi psnr -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}

declare -A bytes quality
row() {
  local name=$1 file=$2
  bytes[$name]=$(stat -c %s "$file")
  quality[$name]=$(psnr "$file")
  printf '%-28s %10d bytes  %7s dB\n' "$name" "${bytes[$name]}" "${quality[$name]}"
}

echo "${#frames[@]} frames"
"$segora" build "${pictures[@]}" "${slideshow[@]}" -o "$work/today.gif"
row "segora" "$work/today.gif"
"$segora" build "${pictures[@]}" "${slideshow[@]}" --palette planned -o "$work/planned.gif"
row "segora --palette planned" "$work/planned.gif"
"$segora" build "${pictures[@]}" "${slideshow[@]}" --set DitherChangesOnly=1 \
  -o "$work/changes.gif"
row "segora DitherChangesOnly" "$work/changes.gif"
"$segora" build "${pictures[@]}" "${slideshow[@]}" --palette planned --set DitherChangesOnly=1 \
  -o "$work/both.gif"
row "segora both" "$work/both.gif"

if [ "$have_ffmpeg" = 1 ]; then
  ffmpeg -v error -framerate 20 -i "$work/reference/frame_%04d.bmp" -vf \
    "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=floyd_steinberg" \
    -y "$work/ffmpeg.gif"
  row "ffmpeg" "$work/ffmpeg.gif"
fi
if [ "$have_magick" = 1 ]; then
  convert "${frames[@]}" -dither FloydSteinberg -colors 256 +map "$work/magick.gif"
  row "ImageMagick" "$work/magick.gif"
fi
if [ "$have_gifski" = 1 ]; then
  gifski --quality 90 --fps 20 -o "$work/gifski.gif" "${frames[@]}" >/dev/null 2>&1
  row "gifski" "$work/gifski.gif"
fi

if [ "$have_ffmpeg" = 1 ]; then
  gain=$(awk -v a="${quality[segora --palette planned]}" -v b="${quality[segora]}" \
    'BEGIN { printf "%.2f", a - b }')
  smaller=$(awk -v a="${bytes[segora DitherChangesOnly]}" -v b="${bytes[segora]}" \
    'BEGIN { printf "%.1f", 100 * (1 - a / b) }')
  echo "planned palette: $gain dB above today (target >= 2) at ${bytes[segora --palette planned]}" \
    "bytes against ${bytes[segora]} (target no more)"
  echo "changes only: $smaller % smaller than today (target >= 20) at ${quality[segora DitherChangesOnly]}" \
    "dB against ${quality[segora]} (target no lower)"
fi
