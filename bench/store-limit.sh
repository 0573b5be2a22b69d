#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The slideshow of large photographs with and without a resident limit, interleaved: how much
# the temporary store costs a build whose frames do not fit in memory.
#
#   bench/store-limit.sh
#
# Makes COUNT (default 20) pictures of 4000 x 3000 (12 MP) from the six photographs in
# tests/data/photos/ with ImageMagick (flipped and turned variants beyond the sixth) in a
# temporary folder, then builds the slideshow of bench/peers.sh (Soft iris (ellipse), one
# palette, Floyd-Steinberg, GIF) REPEAT (default 3) times each way, alternating: with no
# resident limit and with SEGORA_RESIDENT_LIMIT=LIMIT (default 512M). Prints every run's stage
# times, the medians, the ratio limited / unlimited and whether the two GIF files are identical.
# Environment: SEGORA (default build/release/segora), COUNT, REPEAT, LIMIT. Needs about
# 20 GB of memory unlimited at COUNT=20 (about 5.5 GB at COUNT=6). Not run in CI.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
segora=${SEGORA:-$root/build/release/segora}
count=${COUNT:-20}
repeat=${REPEAT:-3}
limit=${LIMIT:-512M}
command -v convert >/dev/null || { echo "store-limit: ImageMagick's convert is missing" >&2; exit 1; }
[ -x "$segora" ] || { echo "store-limit: $segora is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SEGORA_CONFIG_HOME="$work/config"
mkdir -p "$SEGORA_CONFIG_HOME"

photos=("$root"/tests/data/photos/*.png)
pictures=()
n=0
for variant in "" "-flop" "-flip" "-rotate 180"; do
  for p in "${photos[@]}"; do
    [ "$n" -lt "$count" ] || break
    n=$((n + 1))
    name=$(printf '%s/big%02d.png' "$work" "$n")
    # shellcheck disable=SC2086 # the variant is a list of options
    convert "$p" $variant -resize '4000x3000!' "$name"
    pictures+=("$name")
  done
done

stages=(Loading Building Quantizing Supercompressing Remapping Writing total)
declare -A times
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "store-limit: $count pictures of 4000 x 3000, $(cut -d' ' -f1-3 /proc/loadavg) load"
for r in $(seq "$repeat"); do
  for way in unlimited limited; do
    env=()
    [ "$way" = limited ] && env=(SEGORA_RESIDENT_LIMIT="$limit")
    env "${env[@]}" "$segora" build "${pictures[@]}" -o "$work/$way.gif" \
      --transition "Soft iris (ellipse)" --pause 100 --delay 5 \
      --set TransitionCustompalette=1 --set TransitionDither=1 -q -v 2>"$work/$way.log"
    line="  $way, repetition $r:"
    for s in "${stages[@]}"; do
      t=$(awk -v s="$s" '$2 == s { print $3 }' "$work/$way.log")
      times[$way/$s]+="$t "
      line+=" $s $t"
    done
    echo "$line"
  done
done
printf '\n%-17s %10s %10s %8s\n' stage unlimited "$limit" ratio
for s in "${stages[@]}"; do
  u=$(tr ' ' '\n' <<<"${times[unlimited/$s]}" | grep . | median)
  l=$(tr ' ' '\n' <<<"${times[limited/$s]}" | grep . | median)
  printf '%-17s %10.2f %10.2f %8s\n' "$s" "$u" "$l" \
    "$(awk -v u="$u" -v l="$l" 'BEGIN { if (u > 0) printf "%.2f", l / u; else print "-" }')"
done
if cmp -s "$work/unlimited.gif" "$work/limited.gif"; then
  echo "the two animations are identical"
else
  echo "store-limit: the animations differ" >&2
  exit 1
fi
