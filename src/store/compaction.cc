// Compaction: MsgTxt.Dat keeps only the lines of the posts on the wall, in
// post order and without gaps, and the posts' line numbers follow. It works
// on the files as they are when it has taken its locks, and the new files
// replace the old ones together (store/transaction.h).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "store/file_names.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane::store {
namespace {

constexpr std::int64_t kMaxLineNumber =
    std::numeric_limits<std::int16_t>::max();

// Copies `count` records from `from` (at record `first`, from 0) to `to` at
// record `toIndex` without holding more than a buffer of them in memory.
void CopyRecords(SharedFile& from, std::uint64_t first, std::uint64_t count,
                 SharedFile& to, std::uint64_t toIndex) {
  loff_t in = static_cast<loff_t>(first * kPostLineSize);
  loff_t out = static_cast<loff_t>(toIndex * kPostLineSize);
  std::uint64_t left = count * kPostLineSize;
  while (left > 0) {
    // One call copies at most what a size_t holds on a 32-bit machine.
    const auto step =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30));
    ssize_t n =
        ::copy_file_range(from.file().fd(), &in, to.file().fd(), &out, step, 0);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) IoFailure(base::kIoDiskRead, from.path());
    if (errno == EINTR) continue;
    if (errno == ENOSPC) IoFailure(base::kIoDiskWrite, to.path());
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
        errno != EOPNOTSUPP)
      IoFailure(base::IoResultFromErrno(errno), to.path());
    // No kernel copy between these files: go through a buffer.
    std::vector<std::uint8_t> buffer(64 * kPostLineSize);
    while (left > 0) {
      std::size_t chunk = static_cast<std::size_t>(
          std::min<std::uint64_t>(left, buffer.size()));
      std::span<std::uint8_t> part(buffer.data(), chunk);
      if (int r = from.file().ReadAt(static_cast<std::uint64_t>(in), part))
        IoFailure(r, from.path());
      if (int r = to.file().WriteAt(static_cast<std::uint64_t>(out), part))
        IoFailure(r, to.path());
      in += static_cast<loff_t>(chunk);
      out += static_cast<loff_t>(chunk);
      left -= chunk;
    }
  }
}

}  // namespace

// A post whose lines lie outside MsgTxt.Dat (a damaged file) cannot be
// copied: one that starts outside the file is removed from the wall, one
// that runs past its end keeps the lines that are there.
bool WallData::CopyPostLines(SharedFile& from, SharedFile& to) {
  const std::int64_t available = static_cast<std::int64_t>(from.RecordCount());
  std::int64_t written = 0;
  bool dropped = false;
  // Adjacent ranges are copied in one go.
  std::int64_t runFirst = 0, runCount = 0;
  auto flush = [&] {
    if (runCount > 0)
      CopyRecords(from, static_cast<std::uint64_t>(runFirst - 1),
                  static_cast<std::uint64_t>(runCount), to,
                  static_cast<std::uint64_t>(written - runCount));
    runCount = 0;
  };
  for (int i = 1; i <= postCount();) {
    PostHeader& post = posts[static_cast<std::size_t>(i - 1)];
    std::int64_t first = post.firstLine;
    std::int64_t last = std::min<std::int64_t>(post.lastLine, available);
    if (first < 1 || last < first ||
        written + (last - first + 1) > kMaxLineNumber) {
      DeletePost(i);
      dropped = true;
      continue;
    }
    if (runCount == 0 || runFirst + runCount != first) {
      flush();
      runFirst = first;
    }
    runCount += last - first + 1;
    post.firstLine = static_cast<std::int16_t>(written + 1);
    written += last - first + 1;
    post.lastLine = static_cast<std::int16_t>(written);
    ++i;
  }
  flush();
  return dropped;
}

// A missing MsgTxt.Dat leaves the line and header files as they are.
void WallData::CompactInto(Transaction& t) {
  OpenResult text =
      dir_.OpenShared(names::kMsgTxt, kPostLineSize, OpenKind::kOpen);
  if (text.result == base::kIoOk) {
    CopyPostLines(text.file, t.Rewrite(names::kMsgTxt, kPostLineSize));
    WriteRecords(t.Rewrite(names::kMsgs, kPostHeaderSize), posts);
  }
  WriteRecords(t.Rewrite(names::kUsers, kUserRecordSize), users);
}

void WallData::CompactPosts() {
  Transaction t(dir_, {.read = Bit(kSettings) | Bit(kSignatures),
                       .write = Bit(kUsers) | Bit(kPosts)});
  RefreshLocked(t.lock());
  t.Begin({}, {names::kUsers, names::kMsgTxt, names::kMsgs});
  CompactInto(t);
  t.Commit();
  RememberCaller();
  RememberCounters(t.lock());
}

}  // namespace murivane::store
