#include "mailer/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/file.h"
#include "base/terminal_text.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/post_writer.h"
#include "store/user_append.h"

namespace murivane::mailer {
namespace {

namespace names = store::names;
using store::BbsSignature;
using store::DupeEntry;
using store::OpenKind;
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
  MakeHarmless(u.name);
  MakeHarmless(u.signature);
  // The door takes these as colour numbers.
  if (u.defaultFore > 15) u.defaultFore = 14;
  if (u.defaultBack > 7) u.defaultBack = 0;
}

bool Differs(const BbsSignature& a, const BbsSignature& b) {
  return a.bbsName != b.bbsName || a.bbsNameColours != b.bbsNameColours ||
         a.date != b.date;
}

// Holds the wall's post files and Dupe.Dat while one packet's posts are
// appended, so that each post is appended whole and line numbers come from
// the file.
class PostAppender {
 public:
  explicit PostAppender(store::DataDir& dir) : writer_(dir) {
    dupes_ = dir.OpenShared(names::kDupe, store::kDupeEntrySize,
                            OpenKind::kOpenOrCreate)
                 .file;
  }

  bool Fits(std::size_t lineCount) const {
    return static_cast<std::int64_t>(writer_.LineCount() + lineCount) <=
           kMaxRecordNumber;
  }

  // Appends the lines and returns the header's line numbers set.
  void Append(std::span<const PostLine> lines, PostHeader& header,
              DupeEntry fingerprint) {
    std::tie(header.firstLine, header.lastLine) = writer_.AppendLines(lines);
    writer_.AppendHeader(header);
    dupes_.AppendRecord(fingerprint);
  }

 private:
  store::PostWriter writer_;
  SharedFile dupes_;
};

class PacketMerger {
 public:
  PacketMerger(store::WallData& wall, Console& console, MergeState& state)
      : wall_(wall), dir_(wall.dataDir()), console_(console), state_(state) {}

  MergeOutcome Run();

 private:
  bool MergeSignatures();
  // `opened`: the four post files were there; `corrupt`: their records
  // did not line up.
  MergeOutcome MergePosts(bool& opened, bool& corrupt);
  enum class PostResult { kStored, kRefused, kWallFull };
  PostResult MergePost(DupeEntry fingerprint, const UserRecord& author,
                       const PostHeader& header, std::vector<PostLine> lines);
  // The author's user number, added when unknown; 0 when the user list is
  // full.
  int FindOrAddAuthor(const UserRecord& author);

  store::WallData& wall_;
  store::DataDir& dir_;
  Console& console_;
  MergeState& state_;
  std::optional<PostAppender> appender_;
};

bool PacketMerger::MergeSignatures() {
  std::optional<std::vector<BbsSignature>> incoming =
      ReadIncoming<BbsSignature>(dir_, names::kInSig);
  if (!incoming) return false;
  store::DenyAllScope denyAll(dir_);
  store::OpenResult held = dir_.OpenShared(
      names::kSig, store::kBbsSignatureSize, OpenKind::kOpenOrCreate);
  std::vector<BbsSignature> list = held.file.ReadAll<BbsSignature>();
  std::optional<SharedFile> queued;
  auto passOn = [&](const BbsSignature& s) {
    if (!state_.isHub) return;
    if (!queued)
      queued = dir_.OpenShared(names::kOutSig, store::kBbsSignatureSize,
                               OpenKind::kOpenElseCreateEachTry)
                   .file;
    queued->AppendRecord(s);
  };
  for (BbsSignature r : *incoming) {
    MakeHarmless(r.bbsName);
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
  SharedFile temp = dir_.CreateTemp(store::kBbsSignatureSize);
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::uint8_t buf[store::kBbsSignatureSize] = {};
    store::Encode(list[i], buf);
    temp.WriteRecord(i, buf);
  }
  dir_.CommitTemp(temp, names::kSig, &held.file);
  wall_.signatures = std::move(list);
  std::filesystem::path in = dir_.PathOf(names::kInSig);
  if (::unlink(in.c_str()) != 0)
    store::IoFailure(base::IoResultFromErrno(errno), in);
  return true;
}

int PacketMerger::FindOrAddAuthor(const UserRecord& author) {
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
  return store::AppendUserRecord(dir_, wall_.users, added);
}

PacketMerger::PostResult PacketMerger::MergePost(DupeEntry fingerprint,
                                                 const UserRecord& author,
                                                 const PostHeader& header,
                                                 std::vector<PostLine> lines) {
  int number = FindOrAddAuthor(author);
  if (number == 0) return PostResult::kWallFull;
  state_.lastAuthor = number;
  if (wall_.UserAt(number)->access >= store::kReadOnly)
    return PostResult::kRefused;
  lines.resize(store::LinesWithText(lines));
  if (lines.empty()) return PostResult::kRefused;  // a post needs a line
  if (!wall_.badWords.empty()) wall_.FilterBadWords(lines);
  if (!appender_) appender_.emplace(dir_);
  if (!appender_->Fits(lines.size()) || wall_.postCount() >= kMaxRecordNumber)
    return PostResult::kWallFull;
  PostHeader stored;
  stored.author = static_cast<std::int16_t>(number);
  stored.anonymous = header.anonymous != 0 ? 1 : 0;
  stored.date = header.date;
  stored.origin = header.origin;
  appender_->Append(lines, stored, fingerprint);
  wall_.posts.push_back(stored);
  state_.postMerged = true;
  return PostResult::kStored;
}

MergeOutcome PacketMerger::MergePosts(bool& opened, bool& corrupt) {
  auto users = ReadIncoming<UserRecord>(dir_, names::kInUsers);
  auto headers = ReadIncoming<PostHeader>(dir_, names::kInMsgs);
  auto lines = ReadIncoming<PostLine>(dir_, names::kInMsgTxt);
  auto dupes = ReadIncoming<DupeEntry>(dir_, names::kInDupe);
  if (!users || !headers || !lines || !dupes) return MergeOutcome::kMerged;
  opened = true;
  // Files of unequal length: the posts that are whole count.
  corrupt = users->size() != headers->size() || users->size() != dupes->size();
  std::vector<DupeEntry> local;
  {
    store::DenyAllScope denyAll(dir_);
    local = store::LoadRecords<DupeEntry>(dir_, names::kDupe);
  }
  const std::unordered_set<DupeEntry> known(local.begin(), local.end());

  std::size_t posts = std::min({users->size(), headers->size(), dupes->size()});
  std::size_t next = 0;  // the first line of the next post
  for (std::size_t k = 0; k < posts; ++k) {
    const PostHeader& h = (*headers)[k];
    std::int64_t count = std::int64_t{h.lastLine} - h.firstLine + 1;
    if (count < 1 || count > static_cast<std::int64_t>(store::kMaxPostLines) ||
        next + static_cast<std::size_t>(count) > lines->size()) {
      corrupt = true;
      break;
    }
    std::vector<PostLine> postLines(
        lines->begin() + static_cast<long>(next),
        lines->begin() + static_cast<long>(next) + count);
    next += static_cast<std::size_t>(count);
    if (known.contains((*dupes)[k])) continue;
    for (PostLine& l : postLines) MakeHarmless(l.text);
    UserRecord author = (*users)[k];
    HarmlessUser(author);
    if (state_.isHub)
      store::WriteOutgoingCopies(dir_, (*dupes)[k], postLines, h, author);
    if (MergePost((*dupes)[k], author, h, std::move(postLines)) ==
        PostResult::kWallFull)
      return MergeOutcome::kWallFull;
  }
  return MergeOutcome::kMerged;
}

MergeOutcome PacketMerger::Run() {
  state_.postMerged = false;
  bool signatures = MergeSignatures();
  bool opened = false, corrupt = false;
  MergeOutcome outcome = MergePosts(opened, corrupt);
  appender_.reset();
  if ((!opened && !signatures) || corrupt) {
    console_.SetColours(kLightRed, 0);
    console_.ShowLine("WARNING, DATA FILES CORRUPTED!!!");
    console_.SetColours(kLightGray, 0);
  }
  return outcome;
}

}  // namespace

void MakeHarmless(std::string& text) { base::BlankTerminalControls(text); }

MergeOutcome MergeInbound(store::WallData& wall, Console& console,
                          MergeState& state) {
  return PacketMerger(wall, console, state).Run();
}

}  // namespace murivane::mailer
