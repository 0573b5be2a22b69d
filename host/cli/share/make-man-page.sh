#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the manual page of segora with help2man from the program's own --help and --version,
# with the options of `segora build` as a section of their own.
# Usage: make-man-page.sh HELP2MAN SEGORA OUT
set -eu
help2man=$1
segora=$2
out=$3
include="$out.include"
{
  printf '[BUILD OPTIONS]\n.nf\n'
  "$segora" build --help | sed 's/^\./\\\&./; s/\\/\\e/g'
  printf '.fi\n'
  printf '[SEE ALSO]\nThe README of the project: recipes, output formats and configuration files.\n'
} >"$include"
SEGORA_CONFIG_HOME=/nonexistent "$help2man" --no-info --no-discard-stderr \
  --name "turn still pictures into a looping transition animation" \
  --include "$include" --output "$out" "$segora"
rm -f "$include"
