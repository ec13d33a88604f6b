#!/bin/bash
# measure.sh BUILD [BEFORE_BUILD]: the table of bench/README-floors.md on this machine.
# Builds the floor cases (build_case.sh) under $OUT (default /tmp/windflow-floors), then times,
# interleaved and pinned to $CPU (default 2), medians of $REPEAT (default 3) runs of each:
#   one iteration of net20 (order 36) beside its floor, in process;
#   the whole run on net20 at 11 m/s beside the I/O floor;
#   1000 iterations then the fallback (net20, 200 turbines at 17 m/s) beside the iterating floors;
#   the fallback on ieee14 with 500 turbines at 17 m/s beside the converging run of ieee14 (30 turbines).
# With BEFORE_BUILD (a build of the code before), its windflow runs beside it in each line.
set -eu
here=$(cd "$(dirname "$0")" && pwd); src=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd); before=${2:+$(cd "$2" && pwd)}
out=${OUT:-/tmp/windflow-floors}; cpu=${CPU:-2}; repeat=${REPEAT:-3}
mkdir -p "$out/cases"
gcc -O2 -o "$out/pairbench" "$here/pairbench.c"
make_case() {  # name example turbines speed
  local d="$out/cases/$1"; rm -rf "$d"; mkdir -p "$d"
  cp "$src/examples/$2/windfarm.txt" "$src/examples/$2/windsystem.txt" "$d/"
  [ "$3" = file ] || sed -i -E "1s/[0-9]+/$3/" "$d/windfarm.txt"
  echo "$4" > "$d/speed.txt"
}
make_case net20-11 net20 file 11
make_case net20-200-17 net20 200 17
make_case ieee14-500-17 ieee14 500 17
make_case ieee14-17 ieee14 file 17
for c in net20-11 net20-200-17; do
  WINDFLOW="$build/windflow" OUT="$out/floors" bash "$here/build_case.sh" "$out/cases/$c" "$c" > /dev/null
done
pair() { taskset -c "$cpu" "$out/pairbench" "$@" | grep -E '^\[|wall|ratio'; }
echo "== one iteration, net20 (order 36), in process"
for b in ${before:+"$before"} "$build"; do
  for r in $(seq "$repeat"); do echo "$b"; taskset -c "$cpu" "$b/bench/windflow_iteration_floor" "$src/examples/net20" 11 3 2000 50 | grep -E 'median|ratio'; done
done
echo "== whole run, net20 at 11 m/s"
f="$out/floors/net20-11"
for r in $(seq "$repeat"); do
  pair -n 600 -i "$f/run/speed.txt" -d "$f/run" -- ${before:+"$before/windflow" ';;'} "$build/windflow" ';;' "$f/io_floor"
done
echo "== 1000 iterations then the fallback (net20, 200 turbines at 17 m/s), whole process"
f="$out/floors/net20-200-17"
for r in $(seq "$repeat"); do
  pair -n 100 -i "$f/run/speed.txt" -d "$f/run" -- ${before:+"$before/windflow" ';;'} "$build/windflow" ';;' "$f/iter_floor_avx2"
  pair -n 100 -i "$f/run/speed.txt" -d "$f/run" -- "$build/windflow" ';;' "$f/iter_floor_native"
done
echo "== the fallback on ieee14 with 500 turbines at 17 m/s, beside the converging run (30 turbines)"
for r in $(seq "$repeat"); do
  for b in ${before:+"$before"} "$build"; do
    pair -n 300 -i speed.txt -d "$out/cases" -- -C ieee14-500-17 "$b/windflow" ';;' -C ieee14-17 "$b/windflow"
  done
done
