#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same animations made by `segora build` and by ffmpeg, in one run, interleaved, three
# repetitions each, printed as milliseconds per frame with the ratio against segora:
#
#   slideshow  the pictures in a loop, a circular iris of 20 frames (50 ms each) between them
#              after each has stood for a second, one palette over all frames, Floyd-Steinberg,
#              GIF (ffmpeg: xfade circleopen -> palettegen -> paletteuse floyd_steinberg);
#   colour     120 identical true-colour frames of the first picture (as a BMP file) reduced the
#              same way (the colour stage alone).
#
# segora runs on every core and with SEGORA_THREADS=1; ffmpeg single-threaded and with its
# defaults. Without ffmpeg only the segora rows are printed.
#
#   bench/peers.sh [PICTURE...]     (default: the six 640 x 480 photographs in tests/data/photos/)
#
# Environment: SEGORA (the segora binary, default build/release/segora), REPEAT (default 3).
# Installs ffmpeg with scripts/bootstrap when PEERS_INSTALL=1. Not run in CI.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
segora=${SEGORA:-$root/build/release/segora}
repeat=${REPEAT:-3}
if [ "${PEERS_INSTALL:-0}" = 1 ]; then
  SEGORA_EXTRA_PACKAGES=ffmpeg "$root/scripts/bootstrap"
fi
if [ ! -x "$segora" ]; then
  echo "peers: $segora is missing (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  pictures=("$@")
else
  pictures=("$root"/tests/data/photos/*.png)
fi
have_ffmpeg=0
command -v ffmpeg >/dev/null 2>&1 && have_ffmpeg=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Builds never read or write the user's own settings.
export SEGORA_CONFIG_HOME="$work/config"
mkdir -p "$SEGORA_CONFIG_HOME" "$work/slideshow" "$work/colour"

now_ns() { date +%s%N; }

# The colour runs read the first picture as a 24-bit BMP, so that decoding costs next to nothing
# for either tool.
colour_picture="$work/colour.bmp"
convert "${pictures[0]}" -type TrueColor "BMP3:$colour_picture"

# Frames of a GIF file (ffprobe counts them without decoding to pictures).
gif_frames() {
  if command -v ffprobe >/dev/null 2>&1; then
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 "$1"
  else
    identify "$1" | wc -l
  fi
}

# The slideshow and colour runs, as commands writing $1.
segora_slideshow() {
  "$segora" build "${pictures[@]}" -o "$1" --transition "Soft iris (ellipse)" --pause 100 \
    --delay 5 --set TransitionCustompalette=1 --set TransitionDither=1 -q
}
segora_colour() {
  local copies=()
  for _ in $(seq 120); do copies+=("$colour_picture"); done
  "$segora" build "${copies[@]}" -o "$1" --transition None --pause 5 \
    --set TransitionCustompalette=1 --set TransitionDither=1 --set Supercompress=0 -q
}
# ffmpeg: every picture stands for 1 s and crosses into the next in 1 s at 20 frames a second;
# the first picture comes again at the end, so the show loops.
ffmpeg_slideshow() {
  local threads=("${@:2}") inputs=() chain="" last="0:v" n=${#pictures[@]}
  for p in "${pictures[@]}" "${pictures[0]}"; do
    inputs+=(-loop 1 -framerate 20 -t 2 -i "$p")
  done
  for k in $(seq 1 "$n"); do
    chain+="[$last][$k:v]xfade=transition=circleopen:duration=1:offset=$k[x$k];"
    last="x$k"
  done
  chain+="[$last]split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=floyd_steinberg"
  ffmpeg -v error -y "${threads[@]}" "${inputs[@]}" -filter_complex "$chain" "$1"
}
ffmpeg_colour() {
  local threads=("${@:2}")
  ffmpeg -v error -y "${threads[@]}" -loop 1 -framerate 20 -t 6 -i "$colour_picture" \
    -filter_complex "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=floyd_steinberg" \
    "$1"
}

one_thread=(-threads 1 -filter_threads 1 -filter_complex_threads 1)

# run NAME TASK COMMAND...: times the command writing $work/NAME.gif, records ms per frame.
declare -A total_ms frames
run() {
  local name=$1 out="$work/$1.gif"
  shift
  local start end
  start=$(now_ns)
  "$@" "$out"
  end=$(now_ns)
  local n
  n=$(gif_frames "$out")
  frames[$name]=$n
  total_ms[$name]=$(((end - start) / 1000000 + ${total_ms[$name]:-0}))
  printf '  %-28s %7d ms  %4d frames\n' "$name" $(((end - start) / 1000000)) "$n"
}

segora_all() { segora_"$1" "$2"; }
segora_one() { SEGORA_THREADS=1 segora_"$1" "$2"; }
ffmpeg_one() { ffmpeg_"$1" "$2" "${one_thread[@]}"; }
ffmpeg_default() { ffmpeg_"$1" "$2"; }

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg)"
echo "pictures: ${#pictures[@]} ($(identify -format '%wx%h ' "${pictures[0]}" 2>/dev/null || true))"
[ $have_ffmpeg = 1 ] || echo "ffmpeg: not found, peer rows skipped (PEERS_INSTALL=1 installs it)"

for task in slideshow colour; do
  for r in $(seq "$repeat"); do
    echo "$task, repetition $r"
    run "$task/segora" segora_all "$task"
    if [ $have_ffmpeg = 1 ]; then run "$task/ffmpeg-1-thread" ffmpeg_one "$task"; fi
    run "$task/segora-1-thread" segora_one "$task"
    if [ $have_ffmpeg = 1 ]; then run "$task/ffmpeg-default" ffmpeg_default "$task"; fi
  done
done

echo
printf '%-28s %12s %8s\n' "run (mean of $repeat)" "ms/frame" "ratio"
for task in slideshow colour; do
  base=$(awk "BEGIN { print ${total_ms[$task/segora]} / $repeat / ${frames[$task/segora]} }")
  for who in segora segora-1-thread ffmpeg-1-thread ffmpeg-default; do
    name="$task/$who"
    [ -n "${total_ms[$name]:-}" ] || continue
    per=$(awk "BEGIN { print ${total_ms[$name]} / $repeat / ${frames[$name]} }")
    printf '%-28s %12.2f %7.1fx\n' "$name" "$per" "$(awk "BEGIN { print $per / $base }")"
  done
done
