#include "store/outgoing.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "store/post_append.h"
#include "store/transaction.h"

namespace murivane::store {
namespace {

class FingerprintMixer {
 public:
  void Mix(std::uint8_t x) {
    b_[position_] ^= x;
    position_ = (position_ + 1) % 4;
  }
  // Each character followed by its colour byte.
  void MixColoured(std::string_view text, std::string_view colours) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      Mix(static_cast<std::uint8_t>(text[k]));
      Mix(k < colours.size() ? static_cast<std::uint8_t>(colours[k]) : 0);
    }
  }
  DupeEntry Value() const {
    return static_cast<DupeEntry>(b_[0]) << 24 |
           static_cast<DupeEntry>(b_[1]) << 16 |
           static_cast<DupeEntry>(b_[2]) << 8 | static_cast<DupeEntry>(b_[3]);
  }

 private:
  std::array<std::uint8_t, 4> b_{};
  std::size_t position_ = 0;
};

// Date and origin as they lie in the header record.
constexpr std::size_t kHeaderMixFirst = 3;
constexpr std::size_t kHeaderMixEnd = 15;

}  // namespace

DupeEntry PostFingerprint(std::span<const PostLine> lines,
                          const UserRecord& author, const PostHeader& header) {
  FingerprintMixer mixer;
  for (const PostLine& line : lines) mixer.MixColoured(line.text, line.colours);
  mixer.MixColoured(author.signature, author.signatureColours);
  std::uint8_t record[kPostHeaderSize] = {};
  Encode(header, record);
  for (std::size_t i = kHeaderMixFirst; i < kHeaderMixEnd; ++i)
    mixer.Mix(record[i]);
  return mixer.Value();
}

std::size_t LinesWithText(std::span<const PostLine> lines) {
  std::size_t count = std::min(lines.size(), kMaxPostLines);
  while (count > 0 && lines[count - 1].text.empty()) --count;
  return count;
}

// The search for the last line with text starts from the lines given rather
// than from the author's lines per level: a post passed on by a hub keeps
// all its lines, whatever level its author has here.
bool QueuePost(Transaction& t, DupeEntry fingerprint,
               std::span<const PostLine> lines, PostHeader header,
               const UserRecord& author) {
  std::size_t count = LinesWithText(lines);
  if (count == 0) return false;
  std::tie(header.firstLine, header.lastLine) = AppendPostLines(
      t.Append(names::kOutMsgTxt, kPostLineSize), lines.first(count));
  t.Append(names::kOutMsgs, kPostHeaderSize).AppendRecord(header);
  t.Append(names::kOutUsers, kUserRecordSize).AppendRecord(author);
  t.Append(names::kOutDupe, kDupeEntrySize).AppendRecord(fingerprint);
  return true;
}

bool WriteOutgoingCopies(DataDir& dir, DupeEntry fingerprint,
                         std::span<const PostLine> lines, PostHeader header,
                         const UserRecord& author) {
  Transaction t(dir, {.write = Bit(kQueue)}, Durability::kLog);
  t.Begin({kQueuedPostFiles.begin(), kQueuedPostFiles.end()}, {});
  if (!QueuePost(t, fingerprint, lines, header, author)) return false;
  t.Commit();
  return true;
}

}  // namespace murivane::store
