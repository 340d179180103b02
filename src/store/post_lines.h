// Reading post lines from MsgTxt.Dat by record number, for showing and
// exporting the wall. The file is held for as long as the reader lives.
#pragma once

#include <cstdint>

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
  std::int64_t count() const { return count_; }

 private:
  SharedFile file_;
  std::int64_t count_ = 0;
};

}  // namespace murivane::store
