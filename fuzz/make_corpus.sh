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
# The hostile cases the readers refuse at their lines: code nested deeper
# than any conversion, typos in numbers, CDF records cut short and a branch
# type the format has not, and a block under a flag of 0 that is skipped.
cases="$here/tests/import/cases"
cat "$cases/gaps.m" "$cases/flag_block.txt" > "$out/case_file/flag_block.m"
{ cat "$cases/gaps.m"; printf 'Vbase = %s1%s;\n' "$(printf '(%.0s' $(seq 10000))" "$(printf ')%.0s' $(seq 10000))"; } \
  > "$out/case_file/deep_parentheses.m"
{ cat "$cases/gaps.m"; printf 'k = %s1;\n' "$(printf -- '-%.0s' $(seq 10000))"; } > "$out/case_file/deep_signs.m"
sed 's/\t0.02\t0.08\t/\t0.02\t0.O8\t/' "$cases/gaps.m" > "$out/case_file/letter_for_digit.m"
sed 's/\t0.01\t0.05\t0.04\t/\t0.01\t0,05\t0.04\t/' "$cases/gaps.m" > "$out/case_file/comma_for_point.m"
awk '{ cr = sub(/\r$/, ""); print substr($0, 1, 80) (cr ? "\r" : "") }' "$cases/ieee14.cdf" > "$out/case_file/cut_at_80.cdf"
sed 's/^\(   4    7  1 1  1 \)1/\19/' "$cases/ieee14.cdf" > "$out/case_file/branch_type_9.cdf"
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
