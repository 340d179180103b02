#include "store/post_lines.h"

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
  if (n < 1 || n > count_) return line;
  std::uint8_t buf[kPostLineSize];
  file_.ReadRecord(static_cast<std::uint64_t>(n - 1), buf);
  Decode(buf, line);
  return line;
}

}  // namespace murivane::store
