#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same animations made by `segora build` and by the tools a user would pick instead, in one
# run, interleaved, REPEAT repetitions each, printed as the median milliseconds per frame with
# the ratio peer / segora (segora on all threads):
#
#   slideshow  the pictures in a loop, a circular iris of 20 frames (50 ms each) between them
#              after each has stood for a second, one palette over all frames, Floyd-Steinberg,
#              GIF. ffmpeg: xfade circleopen -> palettegen -> paletteuse floyd_steinberg;
#              ImageMagick: -morph (a cross-fade, its nearest) -> +map with Floyd-Steinberg;
#              gifski: ffmpeg's xfade frames as PNG -> gifski.
#   colour     the colour stage alone on 120 different true-colour frames: the in-between frames
#              of the same slideshow as segora makes them in true colour (BMP), reduced the same
#              way to one palette over all frames (segora: transition None).
#
# Then the scaling table: the whole slideshow build at 1, 2, 4, 8 and all threads, each stage's
# median time (segora build -v), for the six pictures and for 30 pictures of 1920 x 1440 (made
# from them with ImageMagick; BIG=0 leaves that case out, it needs about 6 GB of memory).
#
# segora runs on every core and with SEGORA_THREADS=1; ffmpeg single-threaded and with its
# defaults; ImageMagick with its defaults; gifski when it is installed. Rows of a tool that is
# missing are skipped.
#
#   bench/peers.sh [PICTURE...]     (default: the six 640 x 480 photographs in tests/data/photos/)
#
# Environment: SEGORA (the segora binary, default build/release/segora), REPEAT (default 3),
# SCALING_REPEAT (default REPEAT), BIG (default 1), PEERS (0 skips the peer comparison).
# Installs ffmpeg with scripts/bootstrap when PEERS_INSTALL=1. Not run in CI.
#
# Targets (printed with the figures): the whole slideshow and the colour stage at least 200x
# faster than ffmpeg single-threaded; one thread at most 5 ms a frame on the slideshow; the
# large case at least 10x faster on all threads than on one, no stage slower on all than on 8.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
segora=${SEGORA:-$root/build/release/segora}
repeat=${REPEAT:-3}
scaling_repeat=${SCALING_REPEAT:-$repeat}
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
have() { command -v "$1" >/dev/null 2>&1 && echo 1 || echo 0; }
have_ffmpeg=$(have ffmpeg)
have_magick=$(have convert)
have_gifski=$(have gifski)
all_threads=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Builds never read or write the user's own settings.
export SEGORA_CONFIG_HOME="$work/config"
mkdir -p "$SEGORA_CONFIG_HOME" "$work/slideshow" "$work/colour" "$work/scaling"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Frames of a GIF file (ffprobe counts them without decoding to pictures).
gif_frames() {
  if [ "$have_ffmpeg" = 1 ]; then
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 "$1"
  else
    identify "$1" | wc -l
  fi
}

slideshow_options=(--transition "Soft iris (ellipse)" --pause 100 --delay 5
  --set TransitionCustompalette=1 --set TransitionDither=1)

# The colour stage's frames: segora's own slideshow in true colour, its still frames left out
# (every still's frame is the first of its picture's 21), renumbered from 0.
"$segora" build "${pictures[@]}" -o "$work/truecolour/" "${slideshow_options[@]}" \
  --set TransitionTruecolour=1 -q
colour_frames=()
n=0
for f in "$work"/truecolour/frame_*.bmp; do
  index=$((10#$(basename "$f" .bmp | cut -d_ -f2)))
  if [ $((index % 21)) -ne 0 ]; then
    name=$(printf '%s/colour/in_%04d.bmp' "$work" "$n")
    mv "$f" "$name"
    colour_frames+=("$name")
    n=$((n + 1))
  fi
done
# gifski reads PNG only; the conversion is not timed.
if [ "$have_gifski" = 1 ]; then
  for f in "${colour_frames[@]}"; do convert "$f" "${f%.bmp}.png"; done
fi

# The runs, as commands writing $1.
segora_slideshow() { "$segora" build "${pictures[@]}" -o "$1" "${slideshow_options[@]}" -q; }
segora_colour() {
  "$segora" build "${colour_frames[@]}" -o "$1" --transition None --pause 5 \
    --set TransitionCustompalette=1 --set TransitionDither=1 --set Supercompress=0 -q
}
# ffmpeg: every picture stands for 1 s and crosses into the next in 1 s at 20 frames a second;
# the first picture comes again at the end, so the show loops. $1 is the tail of the chain.
xfade_chain() {
  local chain="" last="0:v" n=${#pictures[@]}
  for k in $(seq 1 "$n"); do
    chain+="[${last}][${k}:v]xfade=transition=circleopen:duration=1:offset=${k}[x${k}];"
    last="x$k"
  done
  echo "${chain}[${last}]$1"
}
xfade_inputs() {
  for p in "${pictures[@]}" "${pictures[0]}"; do printf '%s\0' -loop 1 -framerate 20 -t 2 -i "$p"; done
}
palette_chain="split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=floyd_steinberg"
ffmpeg_slideshow() {
  local inputs
  mapfile -d '' inputs < <(xfade_inputs)
  ffmpeg -v error -y "${@:2}" "${inputs[@]}" -filter_complex "$(xfade_chain "$palette_chain")" "$1"
}
ffmpeg_colour() {
  ffmpeg -v error -y "${@:2}" -framerate 20 -i "$work/colour/in_%04d.bmp" \
    -filter_complex "$palette_chain" "$1"
}
magick_slideshow() {
  convert -delay 5 "${pictures[@]}" "${pictures[0]}" -morph 19 -dither FloydSteinberg +map "$1"
}
magick_colour() { convert -delay 5 "${colour_frames[@]}" -dither FloydSteinberg +map "$1"; }
gifski_slideshow() {
  local inputs frames="$work/gifski-frames"
  rm -rf "$frames" && mkdir -p "$frames"
  mapfile -d '' inputs < <(xfade_inputs)
  ffmpeg -v error -y "${inputs[@]}" -filter_complex "$(xfade_chain null)" "$frames/f_%04d.png"
  gifski --quiet --fps 20 -o "$1" "$frames"/f_*.png
}
gifski_colour() { gifski --quiet --fps 20 -o "$1" "$work"/colour/in_*.png; }

one_thread=(-threads 1 -filter_threads 1 -filter_complex_threads 1)

# run NAME COMMAND...: times the command writing $work/NAME.gif, records ms per frame.
declare -A per_frame frames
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
  per_frame[$name]+="$(awk "BEGIN { print ($end - $start) / 1e6 / $n }") "
  printf '  %-30s %7d ms  %4d frames\n' "$name" $(((end - start) / 1000000)) "$n"
}

segora_all() { segora_"$1" "$2"; }
segora_one() { SEGORA_THREADS=1 segora_"$1" "$2"; }
ffmpeg_one() { ffmpeg_"$1" "$2" "${one_thread[@]}"; }
ffmpeg_default() { ffmpeg_"$1" "$2"; }
imagemagick() { magick_"$1" "$2"; }
gifski_run() { gifski_"$1" "$2"; }

echo "machine: $all_threads hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg)"
echo "pictures: ${#pictures[@]} ($(identify -format '%wx%h ' "${pictures[0]}" 2>/dev/null || true))"
[ "$have_ffmpeg" = 1 ] || echo "ffmpeg: not found, its rows skipped (PEERS_INSTALL=1 installs it)"
[ "$have_gifski" = 1 ] || echo "gifski: not found, its rows skipped"

if [ "${PEERS:-1}" != 0 ]; then
  for task in slideshow colour; do
    for r in $(seq "$repeat"); do
      echo "$task, repetition $r"
      run "$task/segora" segora_all "$task"
      [ "$have_ffmpeg" = 0 ] || run "$task/ffmpeg-1-thread" ffmpeg_one "$task"
      run "$task/segora-1-thread" segora_one "$task"
      [ "$have_ffmpeg" = 0 ] || run "$task/ffmpeg-default" ffmpeg_default "$task"
      [ "$have_magick" = 0 ] || run "$task/imagemagick" imagemagick "$task"
      [ "$have_gifski" = 0 ] || [ "$have_ffmpeg" = 0 ] || run "$task/gifski" gifski_run "$task"
    done
  done

  echo
  printf '%-30s %10s %14s\n' "run (median of $repeat)" "ms/frame" "peer/segora"
  declare -A median_of
  for task in slideshow colour; do
    for who in segora segora-1-thread ffmpeg-1-thread ffmpeg-default imagemagick gifski; do
      name="$task/$who"
      [ -n "${per_frame[$name]:-}" ] || continue
      median_of[$name]=$(tr ' ' '\n' <<<"${per_frame[$name]}" | grep . | median)
      printf '%-30s %10.2f %13.1fx\n' "$name" "${median_of[$name]}" \
        "$(awk "BEGIN { print ${median_of[$name]} / ${median_of[$task/segora]} }")"
    done
  done
  echo
  echo "targets:"
  target() { printf '  %-60s %s\n' "$1" "$(awk "BEGIN { print (($2) ? \"met\" : \"not met\") }")"; }
  for task in slideshow colour; do
    if [ -n "${median_of[$task/ffmpeg-1-thread]:-}" ]; then
      target "$task: >= 200x ffmpeg single-threaded" \
        "${median_of[$task/ffmpeg-1-thread]} >= 200 * ${median_of[$task/segora]}"
    fi
  done
  target "slideshow, one thread: <= 5 ms a frame" "${median_of[slideshow/segora-1-thread]} <= 5"
fi

# The scaling table: segora build -v's stage times at each thread count, interleaved.
threads_list=(1 2 4 8 "$all_threads")
declare -A stage_times
stages=(Loading Adjusting Building Quantizing Supercompressing Remapping Writing total)
scaling_case() {
  local label=$1
  shift
  local case_pictures=("$@")
  for r in $(seq "$scaling_repeat"); do
    for t in "${threads_list[@]}"; do
      local log="$work/scaling/$label-$t-$r.txt"
      SEGORA_THREADS=$t "$segora" build "${case_pictures[@]}" -o "$work/scaling/out.gif" \
        "${slideshow_options[@]}" -q -v 2>"$log"
      for s in "${stages[@]}"; do
        stage_times[$label/$t/$s]+="$(awk -v s="$s" '$2 == s { print $3 }' "$log") "
      done
      printf '  %-10s %2s threads, repetition %d: %s s\n' "$label" "$t" "$r" \
        "$(awk '$2 == "total" { print $3 }' "$log")"
    done
  done
  echo
  printf '%s, seconds (median of %d)\n' "$label" "$scaling_repeat"
  printf '%-17s' "stage"
  for t in "${threads_list[@]}"; do printf '%9s' "$t thr"; done
  printf '%10s\n' "1/all"
  for s in "${stages[@]}"; do
    printf '%-17s' "$s"
    local first="" last=""
    for t in "${threads_list[@]}"; do
      local m
      m=$(tr ' ' '\n' <<<"${stage_times[$label/$t/$s]}" | grep . | median)
      printf '%9.2f' "$m"
      [ -n "$first" ] || first=$m
      last=$m
    done
    if awk "BEGIN { exit !($last > 0) }"; then
      printf '%9.1fx\n' "$(awk "BEGIN { print $first / $last }")"
    else
      printf '%10s\n' "-"
    fi
  done
  # No stage slower on all threads than on 8.
  local slower=""
  for s in "${stages[@]}"; do
    local at8 atall
    at8=$(tr ' ' '\n' <<<"${stage_times[$label/8/$s]}" | grep . | median)
    atall=$(tr ' ' '\n' <<<"${stage_times[$label/$all_threads/$s]}" | grep . | median)
    if awk "BEGIN { exit !($atall > $at8 * 1.05 && $atall - $at8 > 0.02) }"; then slower+=" $s"; fi
  done
  echo "  stages slower on $all_threads threads than on 8:${slower:- none}"
}
echo
echo "scaling: $(cut -d' ' -f1-3 /proc/loadavg) load"
scaling_case six "${pictures[@]}"
if [ "${BIG:-1}" != 0 ] && [ "$have_magick" = 1 ]; then
  big=()
  i=0
  for v in "" "-flop" "-flip" "-rotate 180" "-modulate 100,70"; do
    for p in "${pictures[@]}"; do
      [ ${#big[@]} -lt 30 ] || break
      i=$((i + 1))
      name=$(printf '%s/scaling/big_%02d.png' "$work" "$i")
      # shellcheck disable=SC2086 # the variant is a list of options
      convert "$p" -resize '1920x1440!' $v "$name"
      big+=("$name")
    done
  done
  echo
  scaling_case "30x1920x1440" "${big[@]}"
  total1=$(tr ' ' '\n' <<<"${stage_times[30x1920x1440/1/total]}" | grep . | median)
  totalall=$(tr ' ' '\n' <<<"${stage_times[30x1920x1440/$all_threads/total]}" | grep . | median)
  printf '  target: >= 10x faster on %s threads than on 1: %s\n' "$all_threads" \
    "$(awk "BEGIN { print (($total1 >= 10 * $totalall) ? \"met\" : \"not met\") }")"
fi
