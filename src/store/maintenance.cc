// Daily maintenance: once a day, on a node that is alone, old posts,
// inactive users and surplus posts are removed, Dupe.Dat is trimmed to its
// newest entries, Edits.Dat to the posts still on the wall, and this BBS's
// signature is queued again every ten days.
// All of it is one transaction on the files as they are, recorded with the
// new maintenance date: a run that is killed leaves the old wall and runs
// again at the next start.
#include <algorithm>

#include "store/edited_posts.h"
#include "store/file_names.h"
#include "store/own_signature.h"
#include "store/presence.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane::store {
namespace {

constexpr std::size_t kDupesKept = 1001;
constexpr std::int32_t kSignatureResendDays = 10;

constexpr unsigned kMaintained = Bit(kMaintenance) | kListResources |
                                 Bit(kDupes) | Bit(kQueue) | Bit(kInuse);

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

// The notes of changed posts whose post is gone: none of the posts left is
// of that date and origin.
void WallData::TrimEdits(Transaction& t) {
  std::vector<EditEntry> edits = LoadRecords<EditEntry>(dir_, names::kEdits);
  std::vector<EditEntry> kept;
  for (const EditEntry& e : edits)
    if (std::any_of(posts.begin(), posts.end(), [&](const PostHeader& p) {
          return p.date == e.date && p.origin == e.origin;
        }))
      kept.push_back(e);
  if (kept.size() < edits.size())
    WriteRecords(t.Rewrite(names::kEdits, kEditEntrySize), kept);
}

void WallData::DailyMaintenance() {
  Transaction t(dir_, {.write = kMaintained});
  if (!AloneInInuse(t.lock(), nodeId_)) return;  // another node is running
  RefreshLocked(t.lock());
  if (!MaintenanceDue()) return;  // done meanwhile by another node
  if (notice_ != nullptr) notice_->ShowMaintenanceNotice();
  t.Begin({names::kOutSig}, {names::kUsers, names::kMsgTxt, names::kMsgs,
                             names::kDupe, names::kEdits, names::kSysInfo});
  settings.maintDate = today();

  bool changed = false;
  PurgePosts(changed);
  PurgeUsers(changed);
  while (postCount() > settings.maxPosts && postCount() > 0) {
    DeletePost(1);
    changed = true;
  }
  if (changed) CompactInto(t);

  BbsSignature& own = settings.ownSignature;
  if (settings.echoOn == 1 && DayNumber(settings.maintDate) >=
                                  DayNumber(own.date) + kSignatureResendDays) {
    own.date = settings.maintDate;
    t.Append(names::kOutSig, kBbsSignatureSize).AppendRecord(own);
  }

  std::vector<DupeEntry> dupes = LoadRecords<DupeEntry>(dir_, names::kDupe);
  if (dupes.size() > kDupesKept - 1)
    WriteRecords(t.Rewrite(names::kDupe, kDupeEntrySize),
                 std::vector<DupeEntry>(dupes.end() - kDupesKept, dupes.end()));

  TrimEdits(t);

  WriteRecords(t.Rewrite(names::kSysInfo, kSystemSettingsSize),
               std::vector<SystemSettings>{settings});
  t.Commit();
  settingsBase_ = settings;
  settingsInFile_ = true;
  RememberCaller();
  RememberCounters(t.lock());
}

}  // namespace murivane::store
