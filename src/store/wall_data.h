// The wall in memory: the settings and the lists read from the data files,
// the caller's record, and the operations that keep lists and files in line
// (session start and end, deletion, compaction, daily maintenance, the
// sysop's changes).
//
// Post and user numbers are list positions counted from 1. The files are
// the truth: every change is made to the files as they are at that moment,
// under the locks of store/wall_lock.h, never by writing back lists that
// other programs may have changed meanwhile. A session keeps its lists
// fresh (Refresh): when another program changed a file, the lists are read
// again, the session's own changes to its caller's record and to the
// settings are laid over what the files hold now, and the positions it
// keeps (lastRead, the first new post, a page being shown) follow their
// posts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/bad_words.h"
#include "store/presence.h"
#include "store/records.h"
#include "store/shared_file.h"
#include "store/wall_lock.h"

namespace murivane::store {

class Transaction;

// What the store shows the caller; the door supplies it, the other programs
// need not.
class SessionNotice {
 public:
  virtual ~SessionNotice() = default;
  // Clears the screen and shows "Performing Daily Maintenance, please wait."
  virtual void ShowMaintenanceNotice() = 0;
};

// Every record of a data file; a missing file gives none. Partial records at
// the end of a file are ignored. The caller holds the file's resource.
template <class Record>
std::vector<Record> LoadRecords(DataDir& dir, std::string_view name) {
  OpenResult opened =
      dir.OpenShared(name, kRecordSize<Record>, OpenKind::kOpen);
  if (opened.result != base::kIoOk) return {};
  return opened.file.ReadAll<Record>();
}

std::vector<BadWordEntry> LoadBadWords(DataDir& dir);

using UserList = std::vector<UserRecord>;
using PostList = std::vector<PostHeader>;
using SignatureList = std::vector<BbsSignature>;
using BadWordList = std::vector<BadWordEntry>;

// The locks under which the lists can be read again.
inline constexpr unsigned kListResources =
    Bit(kSettings) | Bit(kUsers) | Bit(kPosts) | Bit(kSignatures);

// A post as the sysop saw it, to find it again in the files when he acts
// on it: its number then, its header, its author's name and its lines.
struct PostRef {
  int number = 0;
  PostHeader header;
  std::string authorName;
  std::vector<PostLine> lines;
};

class WallData {
 public:
  explicit WallData(DataDir& dir, SessionNotice* notice = nullptr,
                    RandomSource random = SystemRandom());
  ~WallData();

  SystemSettings settings;
  UserList users;
  PostList posts;
  SignatureList signatures;
  BadWordList badWords;
  // The first post that is new to the caller; kept in step by DeletePost.
  int newStart = 0;

  int userCount() const { return static_cast<int>(users.size()); }
  int postCount() const { return static_cast<int>(posts.size()); }

  // n of 1 or less gives the first (none for an empty list); n beyond the
  // end gives none.
  UserRecord* UserAt(int n);
  // The number of the user called exactly `name`; 0 when there is none.
  int FindUser(const std::string& name) const;
  PostHeader* PostAt(int n);
  BbsSignature* FindSignature(const NetAddress& address);

  // The list operations of deletion: the files follow when the caller
  // writes the lists (CompactInto).
  void DeletePost(int n);
  void DeleteUser(int n);

  // Session start: this node's presence and Inuse.Dat entry, the settings
  // and the lists, and daily maintenance when a new day has begun. False,
  // with nothing read or written, when another live process runs as this
  // node (a BBS that gave the node to a new caller while the door of the
  // last one still runs): waiting would only keep the caller in the dark.
  bool StartSession(NodeId nodeId);
  // The caller's record is found by his name (as the drop file gives it);
  // a new caller's signature, the name his posts are shown by, starts as
  // his handle where the BBS gave one, or as his name.
  void FindOrAddUser(std::string_view callerName, std::string_view handle = {});
  // Appends a new user to Users.Dat as it is now and returns the number.
  // A user of that name found there is returned instead.
  int AddUser(std::string_view name, std::string_view handle = {});
  // Writes back what the session changed in its caller's record and in the
  // settings, and leaves Inuse.Dat. Runs on every way out once the node
  // entered Inuse.Dat, whether or not the session got loaded.
  void EndSession();

  UserRecord* CurrentUser();
  int CurrentUserNumber() const { return currentUser_; }
  bool SessionLoaded() const { return sessionLoaded_; }
  bool SessionStarted() const { return enteredInuse_; }
  NodeId nodeId() const { return nodeId_; }

  // Reads the lists again when another program changed the files since
  // they were read. `positions` are first posts of views (a page's start)
  // to keep on their posts. True when something was read again.
  bool Refresh(std::span<int* const> positions = {});
  // The same inside a lock that holds kListResources.
  bool RefreshLocked(WallLock& lock, std::span<int* const> positions = {});

  // Reads the settings and the lists as the files hold them, inside a lock
  // that holds kListResources.
  void Load(WallLock& lock);

  // Compaction: MsgTxt.Dat keeps only the lines of the posts on the wall,
  // in post order, and the headers follow. Done on the files as they are.
  void CompactPosts();
  void DailyMaintenance();

  // The sysop's changes, made to the files at once. Each finds its post or
  // user again in the files as they are now and returns false when it is
  // gone; the lists are fresh afterwards.
  PostRef RefOf(int n);
  // Deletes the post; with `demoteTo`, its author gets that access level,
  // unless he is this session's own caller.
  bool RemovePost(const PostRef& post,
                  std::optional<std::uint8_t> demoteTo = std::nullopt);
  bool SetAnonymous(const PostRef& post, bool anonymous);
  bool ReplacePostLines(const PostRef& post, std::span<const PostLine> lines);
  // `before` is the record as the sysop opened it, `after` as he left it.
  bool ChangeUser(const UserRecord& before, const UserRecord& after);
  bool RemoveUser(const std::string& name);
  void RemoveAllPosts();

  // Posting: appends the post whole, its author found again by the
  // caller's name (added when missing). When `send`, its fingerprint goes
  // into Dupe.Dat and its copy into the queue. The post is durable when
  // this returns. Returns the header as stored.
  PostHeader SavePost(std::span<const PostLine> lines, bool anonymous,
                      bool send);

  void FilterBadWords(std::span<PostLine> lines) const {
    store::FilterBadWords(lines, badWords, random_);
  }

  DataDir& dataDir() { return dir_; }
  StoredDate today() { return Today(dir_.clock()); }

  // Writes the lists as the new Users.Dat, MsgTxt.Dat (only the lines of
  // the listed posts, from the file as it is) and Msgs.Dat of `t`, which
  // named them for rewriting. Posts whose lines are not in MsgTxt.Dat are
  // dropped from the lists.
  void CompactInto(Transaction& t);

 private:
  void ReloadLocked(WallLock& lock, std::span<int* const> positions);
  void ReadSettingsLocked(WallLock& lock);
  void StartLocked(WallLock& lock);
  void RememberCounters(WallLock& lock);
  void RememberCaller();
  bool MaintenanceDue();
  void PurgePosts(bool& changed);
  void PurgeUsers(bool& changed);
  void TrimEdits(Transaction& t);
  bool Inactive(const UserRecord& user, const StoredDate& now) const;
  void WriteBack(Transaction& t);
  // Empties the write-ahead log into the files unless another program is
  // busy with them.
  void EmptyLogIfFree();
  int ResolveLocked(const PostRef& post);
  bool SameLines(const PostHeader& header, std::span<const PostLine> lines);
  void RewriteUsersAndPosts(Transaction& t);
  bool CopyPostLines(SharedFile& from, SharedFile& to);

  DataDir& dir_;
  SessionNotice* notice_;
  RandomSource random_;
  std::optional<Presence> presence_;
  int currentUser_ = 0;  // 0: no record in the list
  // The caller's record while it is missing from the files (the sysop
  // deleted it on another node): the session goes on with it.
  std::optional<UserRecord> detached_;
  // The caller's record and the settings as the files held them when last
  // read or written: what the session changed is what differs from these.
  std::optional<UserRecord> callerBase_;
  SystemSettings settingsBase_;
  bool settingsInFile_ = false;
  std::uint64_t counters_[kResourceCount] = {};
  bool listsLoaded_ = false;
  NodeId nodeId_ = 0;
  bool enteredInuse_ = false;
  bool sessionLoaded_ = false;
};

}  // namespace murivane::store
