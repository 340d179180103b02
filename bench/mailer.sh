#!/bin/sh
# Benchmark of murlink: IN merging 50 packets of 200 posts each against
# unzip -o of the same packets (goal: within 3 times), and OUT packing
# 1,000 queued posts against zip -9 of the same files (goal: within 1.5
# times). Builds an optimised tree of its own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target mailer_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/mailer_bench" "$work" > "$work/figures"
cat "$work/figures"

median() { sort -n | sed -n 3p; }

# unzip -o of the 50 packets, one after the other, median of 5 runs.
unzip_us=$(for i in 1 2 3 4 5; do
  rm -rf "$work/unz"; mkdir "$work/unz"
  s=$(date +%s%N)
  for p in "$work"/packets/*.MRV; do unzip -o -qq "$p" -d "$work/unz"; done
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))"
done | median)

# zip -9 of the queued data files, median of 5 runs.
zip_us=$(for i in 1 2 3 4 5; do
  rm -f "$work/z9.zip"
  s=$(date +%s%N)
  (cd "$work/queued" && zip -9 -q "$work/z9.zip" ./*)
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))"
done | median)

# unzip -o of the 3,000-post packet, and cat of the large wall's files,
# medians of 5 runs.
bigunzip_us=$(for i in 1 2 3 4 5; do
  rm -rf "$work/unz"; mkdir "$work/unz"
  s=$(date +%s%N)
  unzip -o -qq "$work/bigpacket/MR000001.MRV" -d "$work/unz"
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))"
done | median)
cat_us=$(for i in 1 2 3 4 5; do
  s=$(date +%s%N)
  cat "$work/bigwall/Users.Dat" "$work/bigwall/Msgs.Dat" "$work/bigwall/MsgTxt.Dat" >/dev/null
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 ))"
done | median)

in_ms=$(sed -n 's/^in_ms=//p' "$work/figures")
out_ms=$(sed -n 's/^out_ms=//p' "$work/figures")
index_ms=$(sed -n 's/^index_ms=//p' "$work/figures")
big_ms=$(sed -n 's/^in_bigwall_ms=//p' "$work/figures")
awk -v i="$in_ms" -v o="$out_ms" -v u="$unzip_us" -v z="$zip_us" \
  -v x="$index_ms" -v c="$cat_us" -v b="$big_ms" -v bu="$bigunzip_us" 'BEGIN {
  printf "unzip_ms=%.2f\nzip9_ms=%.2f\n", u / 1000.0, z / 1000.0
  printf "in_vs_unzip=%.2f (goal: 3.00 or less)\n", i / (u / 1000.0)
  printf "out_vs_zip9=%.2f (goal: 1.50 or less)\n", o / (z / 1000.0)
  printf "cat_bigwall_ms=%.2f\nunzip_bigpacket_ms=%.2f\n", c / 1000.0, bu / 1000.0
  printf "index_vs_cat=%.2f\n", x / (c / 1000.0)
  printf "in_bigwall_vs_unzip=%.2f\n", b / (bu / 1000.0)
}'
