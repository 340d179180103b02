// Saving a post: its lines, its header and, when it is sent out, its
// fingerprint and queued copy, all in one transaction, so that a post is
// stored whole or not at all, and is on the disk before the caller is told:
// one flush of the write-ahead log, the data files flushed later.
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/post_append.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane::store {
namespace {

constexpr std::int16_t kLocalZone = -1;

}  // namespace

// The author is the caller's record as Users.Dat holds it now; a record the
// sysop deleted meanwhile on another node is added again, since a post
// needs its author.
PostHeader WallData::SavePost(std::span<const PostLine> lines, bool anonymous,
                              bool send) {
  unsigned write = Bit(kUsers) | Bit(kPosts) | Bit(kDupes);
  if (send) write |= Bit(kQueue);
  Transaction t(dir_,
                {.read = Bit(kSettings) | Bit(kSignatures), .write = write},
                Durability::kLog);
  RefreshLocked(t.lock());
  std::vector<std::string_view> appends = {names::kUsers, names::kMsgTxt,
                                           names::kMsgs, names::kDupe};
  if (send)
    appends.insert(appends.end(), kQueuedPostFiles.begin(),
                   kQueuedPostFiles.end());
  t.Begin(appends, {});

  const UserRecord me = *CurrentUser();
  if (currentUser_ == 0) {
    t.Append(names::kUsers, kUserRecordSize).AppendRecord(me);
    users.push_back(me);
    currentUser_ = userCount();
    callerBase_ = me;
    detached_.reset();
  }
  PostHeader header;
  header.author = static_cast<std::int16_t>(currentUser_);
  header.anonymous = anonymous ? 1 : 0;
  header.date = today();
  if (send)
    header.origin = settings.ownSignature.address;
  else
    header.origin.zone = kLocalZone;
  std::tie(header.firstLine, header.lastLine) =
      AppendPostLines(t.Append(names::kMsgTxt, kPostLineSize), lines);
  if (send) {
    const DupeEntry fingerprint = PostFingerprint(lines, me, header);
    t.Append(names::kDupe, kDupeEntrySize).AppendRecord(fingerprint);
    QueuePost(t, fingerprint, lines, header, me);
  }
  t.Append(names::kMsgs, kPostHeaderSize).AppendRecord(header);
  t.Commit();
  posts.push_back(header);
  RememberCounters(t.lock());
  return header;
}

}  // namespace murivane::store
