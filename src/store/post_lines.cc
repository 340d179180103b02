#include "store/post_lines.h"

#include <algorithm>

#include "store/file_names.h"

namespace murivane::store {

PostLineReader::PostLineReader(DataDir& dir, OpenKind kind) {
  OpenResult opened = dir.OpenShared(names::kMsgTxt, kPostLineSize, kind);
  if (opened.result != base::kIoOk) return;
  file_ = std::move(opened.file);
  count_ = static_cast<std::int64_t>(file_.RecordCount());
}

PostLine PostLineReader::Read(int n) const {
  PostLine line;
  ReadInto(n, line);
  return line;
}

void PostLineReader::ReadInto(int n, PostLine& line) const {
  if (n < 1 || n > count_) {
    line.text.clear();
    line.colours.clear();
    return;
  }
  if (n < blockFirst_ || n >= blockFirst_ + blockCount_) {
    blockFirst_ = n;
    blockCount_ = std::min(kBlockRecords, count_ - n + 1);
    block_.resize(static_cast<std::size_t>(blockCount_) * kPostLineSize);
    file_.ReadRecord(static_cast<std::uint64_t>(n - 1), block_);
  }
  std::size_t at = static_cast<std::size_t>(n - blockFirst_) * kPostLineSize;
  Decode(std::span(block_).subspan(at, kPostLineSize), line);
}

}  // namespace murivane::store
