// Appending posts: the lines go to the end of MsgTxt.Dat and the header to
// the end of Msgs.Dat while both files are held, so that posts written by
// several nodes at once never overlap. Line numbers are taken from the file
// size while the file is held.
#pragma once

#include <span>
#include <utility>

#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

// Appends `lines` behind the last whole record of a file of post lines
// (MsgTxt.Dat or its outgoing copy) and returns the record numbers (from 1)
// of the first and the last. Lines beyond the 32767 records that line
// numbers can address are refused with a run-time error rather than stored
// unreachable.
std::pair<std::int16_t, std::int16_t> AppendPostLines(
    SharedFile& file, std::span<const PostLine> lines);

class PostWriter {
 public:
  // Opens (or creates) MsgTxt.Dat and Msgs.Dat in the deny-all mode; both
  // stay held until the writer is destroyed.
  explicit PostWriter(DataDir& dir);

  // AppendPostLines on MsgTxt.Dat.
  std::pair<std::int16_t, std::int16_t> AppendLines(
      std::span<const PostLine> lines) {
    return AppendPostLines(text_, lines);
  }
  // The lines MsgTxt.Dat holds now.
  std::uint64_t LineCount() const { return text_.RecordCount(); }
  void AppendHeader(const PostHeader& header);

 private:
  DenyAllScope denyAll_;
  SharedFile text_;
  SharedFile headers_;
};

}  // namespace murivane::store
