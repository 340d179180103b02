#include "mailer/merge.h"

#include <fcntl.h>

#include <algorithm>
#include <limits>

#include "base/file.h"
#include "base/terminal_text.h"
#include "store/outgoing.h"
#include "store/post_append.h"

namespace murivane::mailer {
namespace {

namespace names = store::names;
using store::BbsSignature;
using store::DupeEntry;
using store::PostHeader;
using store::PostLine;
using store::SharedFile;
using store::UserRecord;

constexpr std::int64_t kMaxRecordNumber =
    std::numeric_limits<std::int16_t>::max();

// The records of an unpacked file; none when it is not there. A partial
// record at the end is ignored.
template <class Record>
std::optional<std::vector<Record>> ReadIncoming(store::DataDir& dir,
                                                std::string_view name) {
  auto [file, r] = base::File::Open(dir.PathOf(name), O_RDONLY);
  if (r != base::kIoOk) return std::nullopt;
  SharedFile records(std::move(file), dir.PathOf(name),
                     store::kRecordSize<Record>);
  return records.ReadAll<Record>();
}

void HarmlessUser(UserRecord& u) {
  base::BlankTerminalControls(u.name);
  base::BlankTerminalControls(u.signature);
  // The door takes these as colour numbers.
  if (u.defaultFore > 15) u.defaultFore = 14;
  if (u.defaultBack > 7) u.defaultBack = 0;
}

bool Differs(const BbsSignature& a, const BbsSignature& b) {
  return a.bbsName != b.bbsName || a.bbsNameColours != b.bbsNameColours ||
         a.date != b.date;
}

}  // namespace

PacketFiles ReadPacketFiles(store::DataDir& dir) {
  PacketFiles files;
  if (auto [sender, r] =
          base::File::Open(dir.PathOf("Infiles/SENDER.DAT"), O_RDONLY);
      r == base::kIoOk) {
    std::uint8_t text[64];
    ssize_t n = base::ReadSome(sender.fd(), 0, text);
    if (n > 0)
      files.sender = ParseSender(std::span(text, static_cast<std::size_t>(n)));
  }
  files.signatures = ReadIncoming<BbsSignature>(dir, names::kInSig);
  files.users = ReadIncoming<UserRecord>(dir, names::kInUsers);
  files.headers = ReadIncoming<PostHeader>(dir, names::kInMsgs);
  files.lines = ReadIncoming<PostLine>(dir, names::kInMsgTxt);
  files.dupes = ReadIncoming<DupeEntry>(dir, names::kInDupe);
  return files;
}

void BeginMerge(store::Transaction& t, PostIndex& index) {
  index.NoteChanges(t.lock());
  t.Begin({kMergeAppends.begin(), kMergeAppends.end()},
          {kMergeRewrites.begin(), kMergeRewrites.end()});
}

WallMerge::WallMerge(store::Transaction& t, store::WallData& wall,
                     Console& console, PostIndex& index)
    : t_(t),
      wall_(wall),
      dir_(wall.dataDir()),
      console_(console),
      index_(index) {
  wall_.Load(t_.lock());
  std::vector<DupeEntry> local =
      store::LoadRecords<DupeEntry>(dir_, names::kDupe);
  known_.insert(local.begin(), local.end());
  today_ = store::DayNumber(wall_.today());
  if (!wall_.posts.empty())
    oldest_ = newest_ = store::DayNumber(wall_.posts.front().date);
  for (const PostHeader& h : wall_.posts) NoteDate(h.date);
}

void WallMerge::NoteDate(const store::StoredDate& date) {
  std::int32_t day = store::DayNumber(date);
  oldest_ = std::min(oldest_, day);
  newest_ = std::max(newest_, day);
}

bool WallMerge::MergeSignatures(const PacketFiles& packet,
                                const MergeState& state) {
  if (!packet.signatures) return false;
  std::vector<BbsSignature>& list = wall_.signatures;
  auto passOn = [&](const BbsSignature& s) {
    if (!state.isHub) return;
    t_.Append(names::kOutSig, store::kBbsSignatureSize).AppendRecord(s);
    NoteSender(QueuedFrom::kSignature, packet.sender);
  };
  for (BbsSignature r : *packet.signatures) {
    base::BlankTerminalControls(r.bbsName);
    bool found = false;
    for (BbsSignature& n : list) {
      if (!store::SameAddress(n.address, r.address)) continue;
      found = true;
      if (r.address.zone != -1 && Differs(n, r)) {
        n = r;
        passOn(r);
      }
    }
    if (!found) {
      list.push_back(r);
      passOn(r);
    }
  }
  signaturesChanged_ = true;
  return true;
}

void WallMerge::NoteSender(QueuedFrom::Kind kind,
                           const std::optional<FidoAddress>& sender) {
  if (!sender) return;
  const std::string_view queued =
      kind == QueuedFrom::kPost ? names::kOutMsgs : names::kOutSig;
  const std::size_t size = kind == QueuedFrom::kPost ? store::kPostHeaderSize
                                                     : store::kBbsSignatureSize;
  QueuedFrom q;
  q.kind = kind;
  q.number = static_cast<std::uint32_t>(t_.Append(queued, size).RecordCount());
  q.from = *sender;
  t_.Append(names::kOutSenders, kQueuedFromSize).Append(EncodeQueuedFrom(q));
}

void WallMerge::Commit() {
  if (signaturesChanged_)
    store::WriteRecords(t_.Rewrite(names::kSig, store::kBbsSignatureSize),
                        wall_.signatures);
  t_.Commit();
  index_.Remember(t_.lock());
}

int WallMerge::FindOrAddAuthor(const UserRecord& author) {
  auto found =
      std::find_if(wall_.users.begin(), wall_.users.end(),
                   [&](const UserRecord& u) { return u.name == author.name; });
  if (found != wall_.users.end())
    return static_cast<int>(found - wall_.users.begin()) + 1;
  if (wall_.userCount() >= kMaxRecordNumber) return 0;
  UserRecord added = author;
  added.lastOn = wall_.today();
  added.access = store::kNormal;
  added.lastRead = 0;
  t_.Append(names::kUsers, store::kUserRecordSize).AppendRecord(added);
  wall_.users.push_back(added);
  return wall_.userCount();
}

bool WallMerge::IsDuplicate(DupeEntry fingerprint, const KnownPost& copy) {
  // Made when a packet first brings a post, before this batch stores any.
  index_.Follow(wall_);
  if (index_.Holds(copy, wall_.badWords)) return true;
  if (!known_.contains(fingerprint)) return false;
  std::vector<const KnownPost*> onWall = index_.WithFingerprint(fingerprint);
  if (onWall.empty()) return true;  // none left to compare with
  return std::ranges::any_of(onWall, [&](const KnownPost* p) {
    return p->author == copy.author && p->origin == copy.origin &&
           p->date == copy.date && p->lines == copy.lines;
  });
}

bool WallMerge::LetGo(const store::StoredDate& date) const {
  const store::SystemSettings& s = wall_.settings;
  std::int32_t day = store::DayNumber(date);
  if (s.keepPostDays > 0 && today_ > day + s.keepPostDays) return true;
  return !wall_.posts.empty() && wall_.postCount() >= s.maxPosts &&
         (day < oldest_ || (day == oldest_ && oldest_ < newest_));
}

WallMerge::PostResult WallMerge::MergePost(DupeEntry fingerprint,
                                           const UserRecord& author,
                                           const PostHeader& header,
                                           std::vector<PostLine> lines) {
  int number = FindOrAddAuthor(author);
  if (number == 0) return PostResult::kWallFull;
  if (wall_.UserAt(number)->access >= store::kReadOnly)
    return PostResult::kRefused;
  if (lines.empty()) return PostResult::kRefused;  // a post needs a line
  if (!wall_.badWords.empty()) wall_.FilterBadWords(lines);
  SharedFile& text = t_.Append(names::kMsgTxt, store::kPostLineSize);
  if (static_cast<std::int64_t>(text.RecordCount() + lines.size()) >
          kMaxRecordNumber ||
      wall_.postCount() >= kMaxRecordNumber)
    return PostResult::kWallFull;
  PostHeader stored;
  stored.author = static_cast<std::int16_t>(number);
  stored.anonymous = header.anonymous != 0 ? 1 : 0;
  stored.date = header.date;
  stored.origin = header.origin;
  std::tie(stored.firstLine, stored.lastLine) =
      store::AppendPostLines(text, lines);
  t_.Append(names::kMsgs, store::kPostHeaderSize).AppendRecord(stored);
  t_.Append(names::kDupe, store::kDupeEntrySize).AppendRecord(fingerprint);
  wall_.posts.push_back(stored);
  NoteDate(stored.date);
  KnownPost known;
  known.author = wall_.UserAt(number)->name;
  known.anonymous = stored.anonymous;
  known.date = stored.date;
  known.origin = stored.origin;
  DupeEntry here = store::PostFingerprint(lines, *wall_.UserAt(number), stored);
  known.lines = ComparableLines(std::move(lines));
  merged_.emplace_back(std::move(known), here);
  return PostResult::kStored;
}

MergeOutcome WallMerge::MergePosts(const PacketFiles& packet, MergeState& state,
                                   bool& opened, bool& corrupt) {
  if (!packet.users || !packet.headers || !packet.lines || !packet.dupes)
    return MergeOutcome::kMerged;
  const auto& users = *packet.users;
  const auto& headers = *packet.headers;
  const auto& lines = *packet.lines;
  const auto& dupes = *packet.dupes;
  opened = true;
  // Files of unequal length: the posts that are whole count.
  corrupt = users.size() != headers.size() || users.size() != dupes.size();
  // Posts of this packet do not count as known to each other.
  std::vector<DupeEntry> merged;
  merged_.clear();
  MergeOutcome outcome = MergeOutcome::kMerged;
  std::size_t posts = std::min({users.size(), headers.size(), dupes.size()});
  std::size_t next = 0;  // the first line of the next post
  for (std::size_t k = 0; k < posts; ++k) {
    const PostHeader& h = headers[k];
    std::int64_t count = std::int64_t{h.lastLine} - h.firstLine + 1;
    if (count < 1 || count > static_cast<std::int64_t>(store::kMaxPostLines) ||
        next + static_cast<std::size_t>(count) > lines.size()) {
      corrupt = true;
      break;
    }
    std::vector<PostLine> postLines(
        lines.begin() + static_cast<std::ptrdiff_t>(next),
        lines.begin() + static_cast<std::ptrdiff_t>(next) +
            static_cast<std::ptrdiff_t>(count));
    next += static_cast<std::size_t>(count);
    for (PostLine& l : postLines) base::BlankTerminalControls(l.text);
    UserRecord author = users[k];
    HarmlessUser(author);
    KnownPost copy;
    copy.author = author.name;
    copy.anonymous = h.anonymous != 0 ? 1 : 0;
    copy.date = h.date;
    copy.origin = h.origin;
    copy.lines = ComparableLines(postLines);
    if (IsDuplicate(dupes[k], copy) || LetGo(h.date)) continue;
    if (state.isHub && store::QueuePost(t_, dupes[k], postLines, h, author))
      NoteSender(QueuedFrom::kPost, packet.sender);
    PostResult result = MergePost(dupes[k], author, h, std::move(copy.lines));
    if (result == PostResult::kWallFull) {
      outcome = MergeOutcome::kWallFull;
      break;
    }
    if (result == PostResult::kStored) {
      state.postMerged = true;
      merged.push_back(dupes[k]);
    }
  }
  known_.insert(merged.begin(), merged.end());
  for (auto& [post, here] : merged_) index_.Add(std::move(post), here);
  merged_.clear();
  return outcome;
}

MergeOutcome WallMerge::Merge(const PacketFiles& packet, MergeState& state) {
  state.postMerged = false;
  bool signatures = MergeSignatures(packet, state);
  bool opened = false, corrupt = false;
  MergeOutcome outcome = MergePosts(packet, state, opened, corrupt);
  state.corrupt = (!opened && !signatures) || corrupt;
  if (state.corrupt) {
    console_.SetColours(kLightRed, 0);
    console_.ShowLine("WARNING, DATA FILES CORRUPTED!!!");
    console_.SetColours(kLightGray, 0);
  }
  return outcome;
}

MergeOutcome MergeInbound(store::WallData& wall, Console& console,
                          MergeState& state) {
  PacketFiles files = ReadPacketFiles(wall.dataDir());
  store::Transaction t(wall.dataDir(), kMergeLock);
  PostIndex index;
  BeginMerge(t, index);
  WallMerge merge(t, wall, console, index);
  MergeOutcome outcome = merge.Merge(files, state);
  merge.Commit();
  // The packet's signatures are done with, as the rest of Infiles is once
  // its caller empties it.
  std::filesystem::remove(wall.dataDir().PathOf(names::kInSig));
  return outcome;
}

}  // namespace murivane::mailer
