#!/bin/sh
# Benchmark of a league's network at scale: 50 walls (a ring of 3 top hubs,
# 5 regional hubs under them, 42 walls under those), 5,000 posts over 10
# simulated days with two mail rounds a day and daily maintenance on every
# wall, the real murlink in every round and a stand-in for binkd between
# the walls. Prints the rounds to converge and to go quiet after the last
# post (goal: the diameter plus one round or fewer), the packets and bytes
# carried against the least possible (each post crossing each link of a
# spanning tree once; goal for bytes: 1.50 times or less), and the slowest
# murlink IN against unzip -o of the same packets. It fails unless every
# wall holds every post exactly once. Builds an optimised tree of its own;
# the walls live on the disk of the temporary directory, as a BBS's do.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target network_bench murlink >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/network_bench" "$work" "$build/bin/murlink" > "$work/figures"
cat "$work/figures"

median() { sort -n | sed -n 3p; }

# unzip -o of the packets the slowest IN merged, median of 5 runs.
unzip_us=$(for i in 1 2 3 4 5; do
  rm -rf "$work/unz"; mkdir "$work/unz"
  s=$(date +%s%N)
  for p in "$work"/slowest/*; do unzip -o -qq "$p" -d "$work/unz"; done
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))"
done | median)

figure() { sed -n "s/^$1=//p" "$work/figures"; }
awk -v d="$(figure diameter)" -v conv="$(figure rounds_to_converge)" \
  -v quiet="$(figure rounds_to_quiet)" -v p="$(figure packets)" \
  -v pl="$(figure packets_least)" -v b="$(figure bytes)" \
  -v bl="$(figure bytes_least)" -v s="$(figure slowest_in_ms)" \
  -v u="$unzip_us" 'BEGIN {
  printf "converged_within=%d rounds (goal: %d or fewer)\n", conv, d + 1
  printf "quiet_within=%d rounds (goal: %d or fewer)\n", quiet, d + 1
  printf "packets_vs_least=%.2f\n", p / pl
  printf "bytes_vs_least=%.2f (goal: 1.50 or less)\n", b / bl
  printf "unzip_slowest_ms=%.2f\n", u / 1000.0
  printf "slowest_in_vs_unzip=%.2f\n", s / (u / 1000.0)
}'
