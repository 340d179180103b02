#!/bin/sh
# Benchmarks of the door kit: wake-ups and CPU while a remote caller is idle
# for 30 seconds (goal: at most one wake-up a second, under 0.1 % of a
# core), the median time from a key written into the line to its echo
# (goal: under 1 ms), and the bytes of a full coloured wall page at 2400
# bit/s, with every colour change sent in full (the reference: what the door
# sent before) and with only what differs from the terminal's attribute
# (goal: at most 0.6 of the reference; when both colours change on every
# cell, two colour codes make every change at least eight bytes, so no
# in-order page can go below about 0.75 there).
# For comparison, the wake-ups of `cat` blocked on an idle pipe over the
# same time, read from /proc.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target doorkit_bench >/dev/null
"$build/bin/doorkit_bench" 30

fifo=$(mktemp -u)
mkfifo "$fifo"
cat "$fifo" >/dev/null &
pid=$!
exec 3>"$fifo"
sleep 30
switches=$(awk '/voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status")
exec 3>&-
wait "$pid" || true
rm -f "$fifo"
echo "reference: cat blocked on an idle pipe for 30 s: $switches context switches"
