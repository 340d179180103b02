// Session start and end: waiting out maintenance, the node's entry in
// Inuse.Dat, loading the settings and lists, finding or adding the caller,
// and writing the session back.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "base/pstring.h"
#include "store/file_names.h"
#include "store/wall_data.h"

namespace murivane::store {
namespace {

constexpr std::size_t kCallerNameLength = 40;
constexpr std::size_t kNameLength = 30;

// Removes a file if it can be had at once; failures do not matter.
void EraseIfFree(DataDir& dir, std::string_view name) {
  std::filesystem::path path = dir.PathOf(name);
  auto [file, r] = base::File::Open(path, O_RDWR);
  if (r != base::kIoOk) return;
  if (dir.shareMode() == ShareMode::kDenyAll && file.TryLock() != base::kIoOk)
    return;
  ::unlink(path.c_str());
}

UserRecord NewUser(std::string_view name, bool first, const StoredDate& today) {
  UserRecord u;
  u.name = base::CutTo(name, kNameLength);
  u.signature = u.name;
  u.signatureColours = std::string(u.name.empty() ? 0 : 1, '\x0E');
  if (u.name.size() > 1)
    u.signatureColours.append(u.name.size() - 1,
                              static_cast<char>(kKeepColour));
  u.lastOn = today;
  u.access = first ? kSysop : kNormal;
  return u;
}

}  // namespace

std::vector<BadWordEntry> LoadBadWords(DataDir& dir) {
  OpenResult opened = dir.OpenShared(names::kBadWord, 1, OpenKind::kOpen);
  if (opened.result != base::kIoOk) return {};
  std::vector<std::uint8_t> bytes = opened.file.ReadAllBytes();
  return ParseBadWords(std::string_view(
      reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void WallData::WaitOutMaintenance() {
  auto showNotice = [this] {
    if (notice_ != nullptr) notice_->ShowMaintenanceNotice();
  };
  OpenResult maint =
      dir_.OpenShared(names::kMaint, 1, OpenKind::kOpen, showNotice);
  if (maint.result == base::kIoOk)  // left behind by an interrupted run
    ::unlink(maint.file.path().c_str());
}

void WallData::EnterInuse() {
  OpenResult inuse = dir_.OpenShared(names::kInuse, 1, OpenKind::kOpenOrCreate);
  std::vector<std::uint8_t> nodes = inuse.file.ReadAllBytes();
  if (std::find(nodes.begin(), nodes.end(), nodeId_) == nodes.end()) {
    std::uint8_t id = nodeId_;
    inuse.file.WriteRecord(nodes.size(), std::span(&id, 1));
  }
}

// A missing SysInfo.Dat is a new installation: the other files go and the
// defaults apply. One too short to hold its record (a first session that
// ended before writing it back) only gives the defaults.
void WallData::LoadSettings() {
  OpenResult info =
      dir_.OpenShared(names::kSysInfo, kSystemSettingsSize, OpenKind::kOpen);
  if (info.result == base::kIoOk) {
    std::vector<SystemSettings> records = info.file.ReadAll<SystemSettings>();
    settings = records.empty() ? NewSettings(today()) : records.front();
    return;
  }
  dir_.OpenShared(names::kSysInfo, kSystemSettingsSize, OpenKind::kCreate);
  for (std::string_view name :
       {names::kUsers, names::kMsgs, names::kSig, names::kMsgTxt, names::kDupe})
    EraseIfFree(dir_, name);
  settings = NewSettings(today());
}

bool WallData::MaintenanceDue() {
  StoredDate now = today();
  const StoredDate& last = settings.maintDate;
  return now.year > last.year || now.month > last.month || now.day > last.day;
}

void WallData::StartSession(NodeId nodeId) {
  nodeId_ = nodeId;
  DenyAllScope denyAll(dir_);
  WaitOutMaintenance();
  EnterInuse();
  LoadSettings();
  users = LoadRecords<UserRecord>(dir_, names::kUsers);
  posts = LoadRecords<PostHeader>(dir_, names::kMsgs);
  signatures = LoadRecords<BbsSignature>(dir_, names::kSig);
  badWords = LoadBadWords(dir_);
  if (MaintenanceDue()) DailyMaintenance();
  sessionLoaded_ = true;
}

void WallData::FindOrAddUser(std::string_view callerName) {
  std::string name = base::CutTo(callerName, kCallerNameLength);
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tail == " NLN") name.resize(name.size() - 4);
  }
  std::string key = base::CutTo(name, kNameLength);
  auto found = std::find_if(users.begin(), users.end(),
                            [&](const UserRecord& u) { return u.name == key; });
  if (found == users.end()) {
    currentUser_ = AddUser(name);
    return;
  }
  currentUser_ = static_cast<int>(found - users.begin()) + 1;
  found->lastOn = today();
}

// The list is read again under the file's lock before the append, so that
// the new user's number is the record where it lands even when another node
// added a user since this session started.
int WallData::AddUser(std::string_view name) {
  DenyAllScope denyAll(dir_);
  OpenResult file =
      dir_.OpenShared(names::kUsers, kUserRecordSize, OpenKind::kOpenOrCreate);
  users = file.file.ReadAll<UserRecord>();
  std::string key = base::CutTo(name, kNameLength);
  for (std::size_t i = 0; i < users.size(); ++i)
    if (users[i].name == key) return static_cast<int>(i) + 1;
  users.push_back(NewUser(name, users.empty(), today()));
  file.file.AppendRecord(users.back());
  return userCount();
}

void WallData::WriteBackCurrentUser() {
  const UserRecord* me = CurrentUser();
  if (me == nullptr) return;
  OpenResult file =
      dir_.OpenShared(names::kUsers, kUserRecordSize, OpenKind::kMustExist);
  // A file that has meanwhile shrunk below the record is not extended.
  if (static_cast<std::uint64_t>(currentUser_) > file.file.RecordCount())
    return;
  std::uint8_t buf[kUserRecordSize] = {};
  Encode(*me, buf);
  file.file.WriteRecord(static_cast<std::uint64_t>(currentUser_ - 1), buf);
}

void WallData::LeaveInuse() {
  OpenResult inuse = dir_.OpenShared(names::kInuse, 1, OpenKind::kMustExist);
  std::vector<std::uint8_t> nodes = inuse.file.ReadAllBytes();
  std::erase(nodes, nodeId_);
  SharedFile temp = dir_.CreateTemp(1);
  if (!nodes.empty()) temp.WriteRecord(0, nodes);
  dir_.CommitTemp(temp, names::kInuse, &inuse.file);
}

void WallData::EndSession() {
  DenyAllScope denyAll(dir_);
  dir_.ReplaceFile(names::kSysInfo, std::vector<SystemSettings>{settings});
  WriteBackCurrentUser();
  LeaveInuse();
}

}  // namespace murivane::store
