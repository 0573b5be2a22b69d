#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows plug-in on one thread and on every core: the slideshow of bench/peers.sh (the
# pictures, a circular soft iris of 20 frames between them, one palette over all frames,
# Floyd-Steinberg) built by segora3.dll in its test host under Wine with SEGORA_THREADS=1 (the
# serial build) and with the default (the machine's processors), interleaved, REPEAT times; every
# run's frames, task.txt and trace.txt must equal what the Linux `segora build` writes, byte for
# byte. Prints each run's wall time, the medians and the ratio, also without what a run that adds
# the pictures and closes the dialog takes (starting Wine, the host, the adding).
#
#   bench/wine-threads.sh [PICTURE...]   (default: the six photographs in tests/data/photos/)
#
# Needs what scripts/test-windows installs and builds (run it once first). Not run in CI.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
repeat=${REPEAT:-3}
host=$root/build/mingw32/segora-testhost.exe
segora=$root/build/release/segora
for f in "$host" "$root/build/mingw32/segora3.dll" "$segora"; do
  [ -e "$f" ] || { echo "wine-threads: $f is missing (scripts/test-windows builds it)" >&2; exit 1; }
done
if [ $# -gt 0 ]; then pictures=("$@"); else pictures=("$root"/tests/data/photos/*.png); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SEGORA_CONFIG_HOME=$work/linux-config
mkdir -p "$SEGORA_CONFIG_HOME" "$work/pictures"
export WINEPREFIX=$root/build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"

# The test host reads BMP pictures; the Linux build reads the same files.
bmps=()
for p in "${pictures[@]}"; do
  b=$work/pictures/$(basename "${p%.*}").bmp
  convert "$p" -type TrueColor "BMP3:$b"
  bmps+=("$b")
done
cat >"$work/settings.ini" <<'INI'
TransitionType = 23
TransitionCustompalette = 1
TransitionDither = 1
TransitionPause = 100
TransitionDelay = 5
INI
script=$work/user.txt
: >"$script"
for b in "${bmps[@]}"; do
  printf 'answer-files "%s"\nclick 1000 101\n' "$b" >>"$script"
done
cancel=$work/cancel.txt
cp "$script" "$cancel"
echo "click 1000 1" >>"$script"
echo "click 1000 2" >>"$cancel"

"$segora" build "${bmps[@]}" -o "$work/linux/" --ini "$work/settings.ini" -q

declare -A times
host_run() {  # host_run NAME SCRIPT [ENVIRONMENT...]
  local out=$work/$1
  rm -rf "$out" "$out-config"
  env "${@:3}" xvfb-run -a wine "$host" --script "$2" --output "$out" --config "$out-config" \
    --ini "$work/settings.ini" >"$out.log" 2>&1
}
idle() {
  local start end
  start=$(date +%s%N)
  host_run idle "$cancel"
  end=$(date +%s%N)
  times[idle]+="$(((end - start) / 1000000)) "
}
run() {  # run NAME THREADS
  local out=$work/$1 start end threads=()
  [ "$2" = default ] || threads=("SEGORA_THREADS=$2")
  start=$(date +%s%N)
  host_run "$1" "$script" "${threads[@]}"
  end=$(date +%s%N)
  local ms=$(((end - start) / 1000000))
  # The Linux trace names the pictures by their Linux paths; the frames and the task must agree.
  for f in "$work"/linux/frame_*.bmp "$work/linux/task.txt"; do
    cmp -s "$f" "$out/$(basename "$f")" || { echo "wine-threads: $1: $(basename "$f") differs" >&2; exit 1; }
  done
  local ours=("$out"/frame_*.bmp) linux=("$work"/linux/frame_*.bmp)
  [ ${#ours[@]} = ${#linux[@]} ] || { echo "wine-threads: $1: frame count differs" >&2; exit 1; }
  times[$1]+="$ms "
  printf '  %-10s %7d ms (identical to Linux)\n' "$1" "$ms"
}

echo "machine: $(nproc) hardware threads, load $(cut -d' ' -f1-3 /proc/loadavg)"
# A first run starts Wine's services, which the timed runs then find running.
run warm-up default >/dev/null
for _ in $(seq "$repeat"); do
  run serial 1
  run threads default
  idle
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
s=$(median <<<"${times[serial]}")
t=$(median <<<"${times[threads]}")
i=$(median <<<"${times[idle]}")
echo
echo "median of $repeat: serial DLL $s ms, threaded DLL $t ms: $(awk "BEGIN { printf \"%.1f\", $s / $t }")x"
echo "without the $i ms of a run that only adds the pictures: $((s - i)) ms and $((t - i)) ms:" \
  "$(awk "BEGIN { printf \"%.1f\", ($s - $i) / ($t - $i) }")x"
