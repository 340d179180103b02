#!/bin/sh
# What the wall's safety costs: compaction, posting and murlink IN timed with
# this tree and with the tree as it was before the locks, the journal and the
# flushes came in (commit c07495d, the reference), on the same generated
# data. Prints each figure of both and their ratio (goal: 1.5 or less).
#
# Posting now flushes the post before the caller is told it is saved, which
# the reference never did: its figure is a number of flushes, and flush_ms
# (one small append and its fdatasync on this disk) is printed beside it,
# with the flushes a post costs between the caller's Save and his being
# told (counted with strace; goal: two at most).
# Builds optimised trees of its own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
reference=c07495d
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$build" --target compact_bench mailer_bench post_bench >/dev/null

# The reference tree, with the same posting benchmark written against the
# calls it had: lines and header appended while both files are held, the
# fingerprint, the queued copy.
mkdir "$work/before"
git -C "$root" archive "$reference" | tar -x -C "$work/before"
cat > "$work/before/bench/post_bench.cc" <<'CODE'
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/clock.h"
#include "big_wall.h"
#include "store/outgoing.h"
#include "store/post_writer.h"
#include "store/wall_data.h"

using namespace murivane;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::filesystem::path dir = std::filesystem::path(argv[1]) / "posting";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Outfiles");
  base::SystemClock clock;
  bench::GenerateBigWall(dir, clock, 1000);
  store::DataDir data(dir, clock);
  store::WallData wall(data);
  wall.StartSession(1);
  {
    store::DenyAllScope deny(data);
    wall.CompactPosts();
  }
  wall.FindOrAddUser("Caller 7");
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    std::string text = "Post " + std::to_string(i) + " on the big wall";
    std::vector<store::PostLine> lines = {
        {text, std::string(text.size(), '\x1E')}, {"second", "\x0C"}};
    auto start = std::chrono::steady_clock::now();
    store::UserRecord me = *wall.CurrentUser();
    store::PostHeader header;
    header.author = static_cast<std::int16_t>(wall.CurrentUserNumber());
    header.date = store::Today(clock);
    header.origin = wall.settings.ownSignature.address;
    store::PostWriter writer(data);
    std::tie(header.firstLine, header.lastLine) = writer.AppendLines(lines);
    store::DupeEntry f = store::PostFingerprint(lines, me, header);
    store::RecordFingerprint(data, f);
    store::WriteOutgoingCopies(data, f, lines, header, me);
    writer.AppendHeader(header);
    wall.posts.push_back(header);
    times.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
  }
  wall.EndSession();
  std::sort(times.begin(), times.end());
  std::printf("post_ms=%.3f\n", times[times.size() / 2]);
  return 0;
}
CODE
cat >> "$work/before/bench/CMakeLists.txt" <<'CODE'
add_executable(post_bench post_bench.cc)
target_link_libraries(post_bench PRIVATE big_wall)
CODE
cmake -S "$work/before" -B "$work/before-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIV_TESTS=OFF >/dev/null
cmake --build "$work/before-build" --target compact_bench mailer_bench post_bench >/dev/null

mkdir "$work/now" "$work/then"
"$build/bin/compact_bench" "$work/now" > "$work/now.figures"
"$build/bin/mailer_bench" "$work/now" >> "$work/now.figures"
"$build/bin/post_bench" "$work/now" >> "$work/now.figures"
"$work/before-build/bin/compact_bench" "$work/then" > "$work/then.figures"
"$work/before-build/bin/mailer_bench" "$work/then" >> "$work/then.figures"
"$work/before-build/bin/post_bench" "$work/then" >> "$work/then.figures"

figure() { sed -n "s/^$1=//p" "$2"; }
for name in compact_ms in_ms post_ms; do
  now=$(figure "$name" "$work/now.figures")
  then=$(figure "$name" "$work/then.figures")
  # The reference flushed nothing when it posted: the goal for a post is
  # its number of flushes, below.
  goal="(goal: 1.50 or less)"
  [ "$name" != post_ms ] || goal="(the reference never flushed; goal: the flushes below)"
  awk -v n="$name" -v a="$now" -v b="$then" -v g="$goal" 'BEGIN {
    printf "%s now=%.2f reference=%.2f ratio=%.2f %s\n", n, a, b, a / b, g
  }'
done
echo "flush_ms=$(figure flush_ms "$work/now.figures") (one small append and its fdatasync here)"

# The flushes between "save" and "told" of each post, from a system call
# trace of the posting benchmark.
strace -f -qq -e trace=fsync,fdatasync,sync_file_range,syncfs,write \
  -o "$work/post.trace" "$build/bin/post_bench" "$work/traced" --marked \
  >/dev/null 2>&1
awk '/write\(2, "save/ { on = 1; n = 0; next }
     /write\(2, "told/ { on = 0; total += n; posts++; if (n > most) most = n; next }
     on && /(fsync|fdatasync|sync_file_range|syncfs)\(/ { n++ }
     END { printf "flushes_per_post=%.2f most=%d over %d posts (goal: 2 at most)\n", total / posts, most, posts }' \
  "$work/post.trace"
