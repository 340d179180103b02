// Session start and end: this node's presence and Inuse.Dat entry, loading
// the settings and lists, finding or adding the caller, keeping the lists
// fresh, and writing back what the session changed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "base/pstring.h"
#include "base/upper_case.h"
#include "store/file_names.h"
#include "store/post_matching.h"
#include "store/record_merge.h"
#include "store/transaction.h"
#include "store/wall_data.h"
#include "store/write_ahead_log.h"

namespace murivane::store {
namespace {

constexpr std::size_t kCallerNameLength = 40;
constexpr std::size_t kNameLength = 30;

// The signature is the handle, or the name without one, in yellow.
UserRecord NewUser(std::string_view name, std::string_view handle, bool first,
                   const StoredDate& today) {
  UserRecord u;
  u.name = base::CutTo(name, kNameLength);
  u.signature = handle.empty() ? u.name : base::CutTo(handle, kNameLength);
  u.signatureColours = std::string(u.signature.empty() ? 0 : 1, '\x0E');
  if (u.signature.size() > 1)
    u.signatureColours.append(u.signature.size() - 1,
                              static_cast<char>(kKeepColour));
  u.lastOn = today;
  u.access = first ? kSysop : kNormal;
  return u;
}

bool Changed(const WallLock& lock, const std::uint64_t* counters, Resource r) {
  return lock.Counter(r) != counters[r];
}

std::vector<PostKey> KeysOf(const PostList& posts, const UserList& users) {
  std::vector<PostKey> keys;
  keys.reserve(posts.size());
  for (const PostHeader& p : posts) {
    bool known =
        p.author >= 1 && static_cast<std::size_t>(p.author) <= users.size();
    keys.push_back(
        {p.date, p.origin,
         known ? users[static_cast<std::size_t>(p.author - 1)].name : ""});
  }
  return keys;
}

// True while another process runs daily maintenance.
bool MaintenanceRunning(DataDir& dir) {
  return OpenLockFile(dir).RangeLockedElsewhere(kMaintenance, 1);
}

}  // namespace

std::vector<BadWordEntry> LoadBadWords(DataDir& dir) {
  OpenResult opened = dir.OpenShared(names::kBadWord, 1, OpenKind::kOpen);
  if (opened.result != base::kIoOk) return {};
  std::vector<std::uint8_t> bytes = opened.file.ReadAllBytes();
  return ParseBadWords(std::string_view(
      reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

WallData::WallData(DataDir& dir, SessionNotice* notice, RandomSource random)
    : dir_(dir), notice_(notice), random_(std::move(random)) {}

WallData::~WallData() = default;

UserRecord* WallData::CurrentUser() {
  if (currentUser_ != 0) return UserAt(currentUser_);
  return detached_ ? &*detached_ : nullptr;
}

int WallData::FindUser(const std::string& name) const {
  for (std::size_t i = 0; i < users.size(); ++i)
    if (users[i].name == name) return static_cast<int>(i) + 1;
  return 0;
}

void WallData::RememberCounters(WallLock& lock) {
  for (Resource r : {kSettings, kUsers, kPosts, kSignatures})
    counters_[r] = lock.Counter(r);
}

void WallData::RememberCaller() {
  if (currentUser_ != 0) callerBase_ = *UserAt(currentUser_);
}

// A file too short to hold its record (a first session that has not
// written it yet) gives the defaults.
void WallData::ReadSettingsLocked(WallLock& /*lock*/) {
  std::vector<SystemSettings> records =
      LoadRecords<SystemSettings>(dir_, names::kSysInfo);
  settingsInFile_ = !records.empty();
  settings = settingsInFile_ ? records.front() : NewSettings(today());
  settingsBase_ = settings;
}

void WallData::Load(WallLock& lock) {
  ReadSettingsLocked(lock);
  users = LoadRecords<UserRecord>(dir_, names::kUsers);
  posts = LoadRecords<PostHeader>(dir_, names::kMsgs);
  signatures = LoadRecords<BbsSignature>(dir_, names::kSig);
  RememberCounters(lock);
  listsLoaded_ = true;
}

// Reads again what changed. The caller's record and the settings keep the
// session's own changes on top of what the files hold now; positions follow
// their posts.
void WallData::ReloadLocked(WallLock& lock, std::span<int* const> positions) {
  if (Changed(lock, counters_, kSettings)) {
    SystemSettings mine = settings, base = settingsBase_;
    ReadSettingsLocked(lock);
    settings = MergeSettings(base, mine, settings);
  }
  const bool postsChanged = Changed(lock, counters_, kPosts);
  if (Changed(lock, counters_, kUsers) || postsChanged) {
    std::optional<UserRecord> mine;
    if (const UserRecord* me = CurrentUser()) mine = *me;
    std::vector<PostKey> before = KeysOf(posts, users);
    users = LoadRecords<UserRecord>(dir_, names::kUsers);
    posts = LoadRecords<PostHeader>(dir_, names::kMsgs);
    // Positions move only when posts went; appended ones move nothing.
    std::optional<PostMapping> map;
    if (postsChanged) map.emplace(before, KeysOf(posts, users));
    auto last = [&](int n) { return map ? map->Last(n) : n; };
    if (map) {
      newStart = map->First(newStart);
      for (int* p : positions) *p = map->First(*p);
    }
    if (mine && callerBase_) {
      bool readMore = mine->lastRead != callerBase_->lastRead;
      int found = FindUser(callerBase_->name);
      if (found != 0) {
        UserRecord& fresh = users[static_cast<std::size_t>(found - 1)];
        UserRecord merged = MergeUser(*callerBase_, *mine, fresh);
        if (readMore)
          merged.lastRead = static_cast<std::int16_t>(last(mine->lastRead));
        callerBase_ = fresh;
        fresh = merged;
        currentUser_ = found;
        detached_.reset();
      } else {
        mine->lastRead = static_cast<std::int16_t>(last(mine->lastRead));
        detached_ = mine;
        currentUser_ = 0;
      }
    }
  }
  if (Changed(lock, counters_, kSignatures))
    signatures = LoadRecords<BbsSignature>(dir_, names::kSig);
  RememberCounters(lock);
}

bool WallData::RefreshLocked(WallLock& lock, std::span<int* const> positions) {
  if (!listsLoaded_) {
    Load(lock);
    return true;
  }
  bool stale = false;
  for (Resource r : {kSettings, kUsers, kPosts, kSignatures})
    stale = stale || Changed(lock, counters_, r);
  if (stale) ReloadLocked(lock, positions);
  return stale;
}

bool WallData::Refresh(std::span<int* const> positions) {
  bool stale = false;
  {
    WallLock lock(dir_, {.read = kListResources});
    stale = RefreshLocked(lock, positions);
  }
  // Between two screens, with nobody waiting for a save, is the time to
  // flush the data files of a log that has grown.
  struct stat st {};
  const std::filesystem::path log = dir_.dir() / std::string(kLogName);
  if (::stat(log.c_str(), &st) == 0 &&
      static_cast<std::uint64_t>(st.st_size) > kLogCheckpointSize)
    EmptyLogIfFree();
  return stale;
}

void WallData::EmptyLogIfFree() {
  WallLock flush(dir_, {.write = Bit(kJournal), .emptyLog = true},
                 WallLock::IfFree{});
}

bool WallData::MaintenanceDue() {
  StoredDate now = today();
  const StoredDate& last = settings.maintDate;
  return now.year > last.year || now.month > last.month || now.day > last.day;
}

// A missing SysInfo.Dat is a new installation: the other files go first, so
// that a start killed half-way does it all again, and SysInfo.Dat is
// created empty; it gets its record when the session ends.
void WallData::StartLocked(WallLock& lock) {
  EnterInuse(lock, nodeId_);
  enteredInuse_ = true;
  if (dir_.Exists(names::kMaint))  // left behind by an older version
    ::unlink(dir_.PathOf(names::kMaint).c_str());
  if (!dir_.Exists(names::kSysInfo)) {
    lock.Touch(kListResources | Bit(kDupes));
    for (std::string_view name : {names::kUsers, names::kMsgs, names::kSig,
                                  names::kMsgTxt, names::kDupe, names::kEdits})
      ::unlink(dir_.PathOf(name).c_str());
    dir_.OpenShared(names::kSysInfo, kSystemSettingsSize, OpenKind::kCreate);
  }
  Load(lock);
}

bool WallData::StartSession(NodeId nodeId) {
  nodeId_ = nodeId;
  presence_ = Presence::TryHold(dir_, nodeId);
  if (!presence_) return false;
  auto notice = [this] {
    if (notice_ != nullptr && MaintenanceRunning(dir_))
      notice_->ShowMaintenanceNotice();
  };
  {
    // A new installation erases the data files: no replay of the log may
    // reach them afterwards.
    WallLock lock(dir_,
                  {.read = Bit(kMaintenance),
                   .write = kListResources | Bit(kDupes) | Bit(kInuse),
                   .emptyLog = !dir_.Exists(names::kSysInfo)},
                  notice);
    StartLocked(lock);
  }
  badWords = LoadBadWords(dir_);
  if (MaintenanceDue()) DailyMaintenance();
  sessionLoaded_ = true;
  return true;
}

void WallData::FindOrAddUser(std::string_view callerName,
                             std::string_view handle) {
  std::string name = base::CutTo(callerName, kCallerNameLength);
  if (name.size() >= 4 &&
      base::UpperCase(name.substr(name.size() - 4)) == " NLN")
    name.resize(name.size() - 4);
  int found = FindUser(base::CutTo(name, kNameLength));
  currentUser_ = found != 0 ? found : AddUser(name, handle);
  RememberCaller();
  if (found != 0) CurrentUser()->lastOn = today();
}

// The lists are read again under the lock first, so that the new user's
// number is the record where it lands even when another node added a user
// since this session started. The record goes through the write-ahead log
// like every append, so that a power cut leaves it whole or not at all.
int WallData::AddUser(std::string_view name, std::string_view handle) {
  Transaction t(dir_, {.read = kListResources, .write = Bit(kUsers)},
                Durability::kLog);
  RefreshLocked(t.lock());
  std::string key = base::CutTo(name, kNameLength);
  if (int found = FindUser(key)) return found;
  if (users.size() >= static_cast<std::size_t>(INT16_MAX))
    throw base::RunTimeError(201, "user numbers out of range");
  t.Begin({names::kUsers}, {});
  UserRecord added = NewUser(name, handle, users.empty(), today());
  t.Append(names::kUsers, kUserRecordSize).AppendRecord(added);
  t.Commit();
  users.push_back(added);
  RememberCounters(t.lock());
  return userCount();
}

void WallData::WriteBack(Transaction& t) {
  const bool settingsChanged = settings != settingsBase_ || !settingsInFile_;
  if (settingsChanged) {
    std::vector<std::uint8_t> bytes(kSystemSettingsSize);
    Encode(settings, bytes);
    t.WriteAtCommit(names::kSysInfo, 0, std::move(bytes));
  }
  const UserRecord* me = currentUser_ != 0 ? UserAt(currentUser_) : nullptr;
  const bool callerChanged =
      me != nullptr && callerBase_ && *me != *callerBase_;
  if (callerChanged) {
    std::vector<std::uint8_t> bytes(kUserRecordSize);
    Encode(*me, bytes);
    t.WriteAtCommit(
        names::kUsers,
        static_cast<std::uint64_t>(currentUser_ - 1) * kUserRecordSize,
        std::move(bytes));
  }
  t.Commit();
  if (settingsChanged) {
    settingsBase_ = settings;
    settingsInFile_ = true;
  }
  if (callerChanged) callerBase_ = *me;
  RememberCounters(t.lock());
}

void WallData::EndSession() {
  if (!enteredInuse_) return;
  {
    Transaction t(dir_,
                  {.read = kListResources,
                   .write = Bit(kSettings) | Bit(kUsers) | Bit(kInuse)},
                  Durability::kLog);
    if (sessionLoaded_) {
      RefreshLocked(t.lock());
      WriteBack(t);
    }
    LeaveInuse(t.lock(), nodeId_);
    enteredInuse_ = false;
  }
  // The caller has gone: now is the time to flush the data files and empty
  // the write-ahead log, unless another program is busy with them (then it
  // or the next one does).
  EmptyLogIfFree();
  presence_.reset();
}

}  // namespace murivane::store
