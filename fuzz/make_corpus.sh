#!/usr/bin/env bash
# Seed corpora for the fuzz targets from the example networks, the import
# tests' case files and the inputs of fuzz/seeds/TARGET/ (each a file that
# once stopped a program wrongly): make_corpus.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out/network_file" "$out/wind_farm_file" "$out/run" "$out/case_file"
# Every case format: MATPOWER (literal and with unit conversions), IEEE CDF,
# and PSS/E RAW of versions 33, 34 and 35.
cp "$here"/tests/import/cases/*.m "$here"/tests/import/cases/*.cdf "$here"/tests/import/cases/*.raw \
  "$here"/bench/cases/case300.m "$out/case_file/"
for example in "$here"/examples/*/; do
  name="$(basename "$example")"
  cp "$example/windsystem.txt" "$out/network_file/$name"
  cp "$example/windfarm.txt" "$out/wind_farm_file/$name"
  for speed in 0 5 11 17 21 12; do
    { cat "$example/windfarm.txt"; printf '\0'; cat "$example/windsystem.txt"; printf '\0%s\n' "$speed"; } \
      > "$out/run/${name}_$speed"
  done
done
for seeds in "$here"/fuzz/seeds/*/; do
  cp "$seeds"* "$out/$(basename "$seeds")/"
done
