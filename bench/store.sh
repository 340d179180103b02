#!/bin/sh
# Benchmark of the wall data store: CompactPosts against cp of the same
# files (goal: within 2 times), and StartSession loading the wall (goal:
# under 20 ms). Builds an optimised tree of its own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target compact_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/compact_bench" "$work" > "$work/figures"
cat "$work/figures"

# cp of the three files that compaction rewrites, median of 7 runs.
cp_ms=$(for i in 1 2 3 4 5 6 7; do
  rm -rf "$work/copy"; mkdir "$work/copy"
  s=$(date +%s%N)
  cp "$work/pristine/Users.Dat" "$work/pristine/MsgTxt.Dat" "$work/pristine/Msgs.Dat" "$work/copy/"
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))"
done | sort -n | sed -n 4p)
compact_ms=$(sed -n 's/^compact_ms=//p' "$work/figures")
start_ms=$(sed -n 's/^start_session_ms=//p' "$work/figures")
awk -v c="$compact_ms" -v cp="$cp_ms" -v s="$start_ms" 'BEGIN {
  cpms = cp / 1000.0
  printf "cp_ms=%.2f\n", cpms
  printf "compact_vs_cp=%.2f (goal: 2.00 or less)\n", c / cpms
  printf "start_session=%.2f ms (goal: under 20 ms)\n", s
}'
