// The wall in memory: the settings and the lists read from the data files,
// the caller's record, and the operations that keep lists and files in line
// (session start and end, deletion, compaction, daily maintenance).
//
// Post and user numbers are list positions counted from 1. Each process
// reads the files into its own lists at session start and never re-reads
// them; the files follow the lists by appends, by writing back the caller's
// record at session end, and by compaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/bad_words.h"
#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

// What the store shows the caller; the door supplies it, the other programs
// need not.
class SessionNotice {
 public:
  virtual ~SessionNotice() = default;
  // Clears the screen and shows "Performing Daily Maintenance, please wait."
  virtual void ShowMaintenanceNotice() = 0;
};

// Every record of a data file; a missing file gives none. Partial records at
// the end of a file are ignored.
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

class WallData {
 public:
  explicit WallData(DataDir& dir, SessionNotice* notice = nullptr,
                    RandomSource random = SystemRandom())
      : dir_(dir), notice_(notice), random_(std::move(random)) {}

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
  PostHeader* PostAt(int n);
  BbsSignature* FindSignature(const NetAddress& address);

  void DeletePost(int n);
  void DeleteUser(int n);
  void CompactPosts();
  void DailyMaintenance();

  void StartSession(NodeId nodeId);
  void FindOrAddUser(std::string_view callerName);
  // Appends a new user to Users.Dat and the list. The list is read again
  // from the file first, so that the number matches the record even when
  // another node added a user meanwhile: call it before changing other
  // users in memory.
  int AddUser(std::string_view name);
  void EndSession();

  UserRecord* CurrentUser() {
    return currentUser_ ? UserAt(currentUser_) : nullptr;
  }
  int CurrentUserNumber() const { return currentUser_; }
  bool SessionLoaded() const { return sessionLoaded_; }
  NodeId nodeId() const { return nodeId_; }

  void FilterBadWords(std::span<PostLine> lines) const {
    store::FilterBadWords(lines, badWords, random_);
  }

  DataDir& dataDir() { return dir_; }
  StoredDate today() { return Today(dir_.clock()); }

 private:
  void WaitOutMaintenance();
  void EnterInuse();
  void LoadSettings();
  void ReloadUsersLocked(SharedFile& file);
  bool MaintenanceDue();
  void PurgePosts(bool& changed);
  void PurgeUsers(bool& changed);
  void ResendSignature();
  void TrimDupes(SharedFile& dupe);
  bool CopyPostLines(SharedFile& from, SharedFile& to);
  void WriteBackCurrentUser();
  void LeaveInuse();
  bool Inactive(const UserRecord& user, const StoredDate& now) const;

  DataDir& dir_;
  SessionNotice* notice_;
  RandomSource random_;
  int currentUser_ = 0;  // 0: no record (none yet, or deleted)
  NodeId nodeId_ = 0;
  bool sessionLoaded_ = false;
};

}  // namespace murivane::store
