#!/bin/sh
# Benchmark of the door's start: from process start to the opening screen's
# "Press Any Key." on a wall of 1,000 posts and 10,000 users (goal: under
# 30 ms), with the caller on a pseudo-terminal as a BBS gives it. For
# comparison, the same measure for `cat` showing the opening screen file.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target make_wall muriv muriv-demo door_start_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/make_wall" "$work" 1000
"$build/bin/muriv-demo" --title "$work/OPENSCR.DAT"
printf 'Bench BBS\r\nSy\r\nOp\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nCaller\r\nNumber 5000\r\nTown\r\n1\r\n10\r\n60\r\n' \
  > "$work/DORINFO1.DEF"
printf 'Press Any Key.\n' > "$work/press.txt"

door_ms=$("$build/bin/door_start_bench" "$work" "Press Any Key." "$build/bin/muriv" 1)
cat_ms=$("$build/bin/door_start_bench" "$work" "Press Any Key." /bin/cat press.txt)
echo "door_start_ms=$door_ms (goal: under 30 ms)"
echo "cat_start_ms=$cat_ms"
awk -v d="$door_ms" -v c="$cat_ms" 'BEGIN { printf "door_vs_cat=%.2f\n", d / c }'
