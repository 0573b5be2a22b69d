#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The video-editor recipe timed against the same build into a GIF: 16 pictures (the six sample
# photographs in turn) at 1280 x 720 with the default transition, written as `--frames png` and
# as a GIF, REPEAT runs each, interleaved; prints the best time of each and their ratio. The PNG
# frames are to take at most twice the GIF's time.
#
#   bench/png_frames.sh
#
# Environment: SEGORA (the segora binary, default build/release/segora), REPEAT (default 3),
# SEGORA_THREADS (passed on). Not run in CI.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
segora=${SEGORA:-$root/build/release/segora}
repeat=${REPEAT:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SEGORA_CONFIG_HOME="$work/config"

photos=("$root"/tests/data/photos/*.png)
pictures=()
for i in $(seq 0 15); do pictures+=("${photos[$((i % ${#photos[@]}))]}"); done

best() {  # the least of the numbers on standard input
  sort -g | head -1
}

run() {  # seconds one build takes
  local start=$EPOCHREALTIME
  "$segora" build "${pictures[@]}" --size 1280x720 --fit cover -q "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}

gif_times=()
png_times=()
for _ in $(seq "$repeat"); do
  rm -rf "$work/frames" "$work/show.gif"
  gif_times+=("$(run -o "$work/show.gif")")
  png_times+=("$(run --frames png -o "$work/frames/")")
done
gif=$(printf '%s\n' "${gif_times[@]}" | best)
png=$(printf '%s\n' "${png_times[@]}" | best)
frames=$(find "$work/frames" -name 'frame_*.png' | wc -l)
printf 'frames %d, threads %s\n' "$frames" "${SEGORA_THREADS:-all}"
printf 'gif          %6.2f s\n' "$gif"
printf 'frames png   %6.2f s\n' "$png"
awk -v p="$png" -v g="$gif" 'BEGIN { printf "ratio        %6.2f\n", p / g }'
