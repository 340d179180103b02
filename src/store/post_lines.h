// Reading post lines from MsgTxt.Dat by record number, for showing and
// exporting the wall. The file is held for as long as the reader lives.
// Records are read a block at a time, since pages and bulletins read the
// lines of consecutive posts.
#pragma once

#include <cstdint>
#include <vector>

#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

class PostLineReader {
 public:
  // Opens MsgTxt.Dat by the open rule of `kind` (in the caller's sharing
  // mode). With kOpen a missing file reads as empty.
  PostLineReader(DataDir& dir, OpenKind kind);

  // Record n, counted from 1. A record outside the file (a damaged header
  // points there) reads as an empty line.
  PostLine Read(int n) const;
  // The same into `line`, reusing its storage.
  void ReadInto(int n, PostLine& line) const;
  std::int64_t count() const { return count_; }

 private:
  static constexpr std::int64_t kBlockRecords = 128;

  SharedFile file_;
  std::int64_t count_ = 0;
  mutable std::vector<std::uint8_t> block_;
  mutable std::int64_t blockFirst_ = 0;  // record number of block_[0]
  mutable std::int64_t blockCount_ = 0;
};

}  // namespace murivane::store
