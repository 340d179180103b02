#!/bin/sh
# Benchmark of the screen exporter: the last 1,000 posts of a wall whose
# MsgTxt.Dat holds 32,767 lines, against `cat MsgTxt.Dat > /dev/null` of the
# same file (goal: within 5 times); and the same run writing the web page and
# the JSON feed too, with their sizes (goal: within two and a half times
# the bulletins' time: the two hold three times their bytes). Builds an
# optimised tree of its own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target make_wall murivscr >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/make_wall" "$work"

# Median of 7 runs, in microseconds.
median() {
  for i in 1 2 3 4 5 6 7; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
    echo "$(( (e - s) / 1000 ))"
  done | sort -n | sed -n 4p
}
cat_msgtxt() { cat "$work/MsgTxt.Dat" > /dev/null; }
export_last() { (cd "$work" && "$build/bin/murivscr" -L1000); }
export_web() {
  (cd "$work" && "$build/bin/murivscr" -L1000 -Wwall.html -Jwall.json)
}

cat_us=$(median cat_msgtxt)
export_us=$(median export_last)
web_us=$(median export_web)
echo "bulletin_bytes=$(wc -c < "$work/MURIV.ANS") (ANSI) $(wc -c < "$work/MURIV.ASC") (text)"
echo "web_bytes=$(wc -c < "$work/wall.html") (page) $(wc -c < "$work/wall.json") (feed)"
awk -v x="$export_us" -v w="$web_us" -v c="$cat_us" 'BEGIN {
  printf "export_ms=%.2f (bulletins)\n", x / 1000
  printf "export_web_ms=%.2f (bulletins, page and feed)\n", w / 1000
  printf "cat_ms=%.2f\n", c / 1000
  printf "export_vs_cat=%.2f (goal: 5.00 or less)\n", x / c
  printf "export_web_vs_cat=%.2f\n", w / c
  printf "export_web_vs_export=%.2f (goal: 2.50 or less)\n", w / x
}'
