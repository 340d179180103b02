// Daily maintenance: once a day, on a node that is alone, old posts,
// inactive users and surplus posts are removed, Dupe.Dat is trimmed to its
// newest entries, and this BBS's signature is queued again every ten days.
#include <unistd.h>

#include "store/file_names.h"
#include "store/own_signature.h"
#include "store/wall_data.h"

namespace murivane::store {
namespace {

constexpr std::size_t kDupesKept = 1001;
constexpr std::int32_t kSignatureResendDays = 10;

}  // namespace

bool WallData::Inactive(const UserRecord& user, const StoredDate& now) const {
  return settings.keepUserDays > 0 &&
         DayNumber(now) > DayNumber(user.lastOn) + settings.keepUserDays &&
         user.access != kSysop;
}

// A post whose author is not in the user list (a damaged file) is judged by
// its date and the maximum only.
void WallData::PurgePosts(bool& changed) {
  for (int i = 1; i <= postCount();) {
    const PostHeader& post = *PostAt(i);
    StoredDate now = today();
    bool authorKnown = post.author >= 1 && post.author <= userCount();
    if ((authorKnown && Inactive(*UserAt(post.author), now)) ||
        (settings.keepPostDays > 0 &&
         DayNumber(now) > DayNumber(post.date) + settings.keepPostDays)) {
      DeletePost(i);
      changed = true;
    } else {
      ++i;
    }
  }
}

void WallData::PurgeUsers(bool& changed) {
  for (int i = 1; i <= userCount();) {
    if (Inactive(*UserAt(i), today())) {
      DeleteUser(i);
      changed = true;
    } else {
      ++i;
    }
  }
}

void WallData::ResendSignature() {
  BbsSignature& own = settings.ownSignature;
  if (settings.echoOn != 1 || DayNumber(settings.maintDate) <
                                  DayNumber(own.date) + kSignatureResendDays)
    return;
  own.date = settings.maintDate;
  QueueOwnSignature(dir_, own);
}

// Keeps the newest entries; the new file replaces the old one in one step
// while the old one is held.
void WallData::TrimDupes(SharedFile& dupe) {
  std::vector<DupeEntry> entries = dupe.ReadAll<DupeEntry>();
  if (entries.size() <= kDupesKept - 1) return;
  std::vector<DupeEntry> kept(entries.end() - kDupesKept, entries.end());
  SharedFile temp = dir_.CreateTemp(kDupeEntrySize);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::uint8_t buf[kDupeEntrySize];
    Encode(kept[i], buf);
    temp.WriteRecord(i, buf);
  }
  dir_.CommitTemp(temp, names::kDupe, &dupe);
}

void WallData::DailyMaintenance() {
  {
    OpenResult inuse = dir_.OpenShared(names::kInuse, 1, OpenKind::kMustExist);
    if (inuse.file.RecordCount() > 1) return;  // another node is running
  }
  OpenResult maint = dir_.OpenShared(names::kMaint, 1, OpenKind::kCreate);
  if (notice_ != nullptr) notice_->ShowMaintenanceNotice();
  settings.maintDate = today();

  bool changed = false;
  PurgePosts(changed);
  PurgeUsers(changed);
  while (postCount() > settings.maxPosts && postCount() > 0) {
    DeletePost(1);
    changed = true;
  }
  if (changed) CompactPosts();

  // Removed while still held, so no starting node mistakes it for a
  // leftover of a crash.
  ::unlink(maint.file.path().c_str());
  maint.file.Close();

  OpenResult dupe =
      dir_.OpenShared(names::kDupe, kDupeEntrySize, OpenKind::kOpen);
  ResendSignature();
  if (dupe.result == base::kIoOk) TrimDupes(dupe.file);
}

}  // namespace murivane::store
