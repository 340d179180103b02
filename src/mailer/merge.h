// Merging unpacked packets into the wall.
//
// A packet holds another BBS's queued copies: post k is record k of
// Users.Dat (its author), of Msgs.Dat (its header) and of Dupe.Dat (its
// fingerprint), and the next lastLine - firstLine + 1 records of
// MsgTxt.Dat (the lines of the posts follow one another). SIG.DAT holds BBS
// signatures. Any file may be missing.
//
// SENDER.DAT names the BBS that sent the packet (mailer/senders.h); a hub
// notes it for what it queues, so that OUT does not send it back there.
//
// Signatures replace local ones of the same address when their name,
// colours or date differ (never one without an address) and are added when
// new.
//
// A post is a duplicate, and is dropped, when the wall holds it (same
// author's name, origin, date, anonymity, lines and colours; found through
// mailer/post_index.h, whatever Dupe.Dat still holds). Dupe.Dat keeps only
// the newest fingerprints, so it cannot be the only memory of what came
// before. A post whose fingerprint is in the local Dupe.Dat is a duplicate
// too when the post on the wall with that fingerprint is the same post
// (author's name, origin, date and lines) or when none is left on the wall
// to compare with: the 32-bit fingerprint lets different posts collide, so
// a match alone does not drop a post. Posts of one packet do not count as
// known to each other: a caller may post the same graffiti twice.
//
// A post the wall has let go, or would not keep, is not taken back, so
// that a late copy from a slow link does not bring it back as a new post:
// one older than the wall's keep days (the age at which maintenance
// purges), and, on a wall that holds its maximum number of posts or more,
// one older than its oldest post, or of the oldest post's day while the
// wall also holds posts of later days (maintenance lets the oldest go
// first). Such a post is not passed on either: every wall of a ring may
// refuse it, and none must send it round for ever.
//
// A post whose author is Read Only or Twit here is refused; unknown authors
// are added as Normal users. Accepted posts keep their date and origin, go
// through the bad-word filter and get their fingerprint recorded. A hub
// queues every new post and every new or changed signature in Outfiles.
//
// The packet is untrusted. Text that reaches callers' terminals (post
// lines, signatures, BBS names) has its terminal control bytes blanked. A
// post with a line count outside 1..20, or records cut short, ends the
// merge of the packet there: the rest cannot be lined up. When the wall
// cannot take a post because record numbers would pass 32767, the merge
// stops and the packet is kept for a later IN (its merged posts are then
// known as duplicates).
//
// Merges run inside a transaction (store/transaction.h) that holds the
// wall's files for the whole batch of packets it merges, and works on the
// files as they are when it starts. The index of the posts on the wall
// lives across the batches of a run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mailer/console.h"
#include "mailer/fido_address.h"
#include "mailer/post_index.h"
#include "mailer/senders.h"
#include "store/file_names.h"
#include "store/records.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane::mailer {

struct MergeState {
  bool isHub = false;
  bool postMerged = false;  // this packet gave the wall a post
  // Its files did not line up, or it gave nothing usable.
  bool corrupt = false;
};

enum class MergeOutcome {
  kMerged,    // the packet is done with
  kWallFull,  // the wall could not take all of it: keep the packet
};

// The data files of one unpacked packet; a file that is not there is none.
// Partial records at the end of a file are ignored.
struct PacketFiles {
  std::optional<FidoAddress> sender;
  std::optional<std::vector<store::BbsSignature>> signatures;
  std::optional<std::vector<store::UserRecord>> users;
  std::optional<std::vector<store::PostHeader>> headers;
  std::optional<std::vector<store::PostLine>> lines;
  std::optional<std::vector<store::DupeEntry>> dupes;
};

// The files taken from a packet, as they are written into Infiles.
inline constexpr std::array<std::string_view, 6> kPacketFiles = {
    "MsgTxt.Dat", "Msgs.Dat", "Users.Dat", "Dupe.Dat", "SIG.DAT", "SENDER.DAT"};

// Reads what unpacking left in Infiles.
PacketFiles ReadPacketFiles(store::DataDir& dir);

// The locks and the files of a merge transaction.
inline constexpr store::LockRequest kMergeLock = {
    .read = store::Bit(store::kSettings),
    .write = store::Bit(store::kUsers) | store::Bit(store::kPosts) |
             store::Bit(store::kSignatures) | store::Bit(store::kDupes) |
             store::Bit(store::kQueue)};
inline constexpr std::array<std::string_view, 10> kMergeAppends = {
    store::names::kUsers,     store::names::kMsgTxt,    store::names::kMsgs,
    store::names::kDupe,      store::names::kOutMsgTxt, store::names::kOutMsgs,
    store::names::kOutUsers,  store::names::kOutDupe,   store::names::kOutSig,
    store::names::kOutSenders};
inline constexpr std::array<std::string_view, 1> kMergeRewrites = {
    store::names::kSig};

// Starts `t` (taken with kMergeLock) with the files above, after `index`
// noted what other programs changed since it was made.
void BeginMerge(store::Transaction& t, PostIndex& index);

// Merges packets into the wall within `t` (begun by BeginMerge). The lists
// of `wall` are read from the files as they are when it starts; its bad
// words filter.
class WallMerge {
 public:
  WallMerge(store::Transaction& t, store::WallData& wall, Console& console,
            PostIndex& index);

  MergeOutcome Merge(const PacketFiles& packet, MergeState& state);
  // Writes Sig.Dat anew when a packet changed it and commits.
  void Commit();

 private:
  enum class PostResult { kStored, kRefused, kWallFull };
  bool MergeSignatures(const PacketFiles& packet, const MergeState& state);
  // Notes that the queue's last post or signature came from `sender`.
  void NoteSender(QueuedFrom::Kind kind,
                  const std::optional<FidoAddress>& sender);
  // `opened`: the four post files were there; `corrupt`: their records
  // did not line up.
  MergeOutcome MergePosts(const PacketFiles& packet, MergeState& state,
                          bool& opened, bool& corrupt);
  PostResult MergePost(store::DupeEntry fingerprint,
                       const store::UserRecord& author,
                       const store::PostHeader& header,
                       std::vector<store::PostLine> lines);
  // The author's user number, added when unknown; 0 when the user list is
  // full.
  int FindOrAddAuthor(const store::UserRecord& author);
  bool IsDuplicate(store::DupeEntry fingerprint, const KnownPost& copy);
  // A post the wall has let go or would not keep.
  bool LetGo(const store::StoredDate& date) const;
  void NoteDate(const store::StoredDate& date);

  store::Transaction& t_;
  store::WallData& wall_;
  store::DataDir& dir_;
  Console& console_;
  PostIndex& index_;
  std::unordered_set<store::DupeEntry> known_;
  // The posts of the packet being merged that the wall took, with their
  // fingerprints here: known to the index once the packet is done.
  std::vector<std::pair<KnownPost, store::DupeEntry>> merged_;
  bool signaturesChanged_ = false;
  std::int32_t today_ = 0;
  // The day numbers of the oldest and the newest post on the wall.
  std::int32_t oldest_ = 0;
  std::int32_t newest_ = 0;
};

// One packet from Infiles as a transaction of its own.
MergeOutcome MergeInbound(store::WallData& wall, Console& console,
                          MergeState& state);

}  // namespace murivane::mailer
