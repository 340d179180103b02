#include "mailer/handler_data.h"

#include "store/file_names.h"

namespace murivane::mailer {

namespace names = store::names;
using store::OpenKind;

void LoadHandlerData(store::WallData& wall) {
  store::DataDir& dir = wall.dataDir();
  store::DenyAllScope denyAll(dir);
  store::OpenResult info = dir.OpenShared(
      names::kSysInfo, store::kSystemSettingsSize, OpenKind::kOpen);
  std::vector<store::SystemSettings> records;
  if (info.result == base::kIoOk)
    records = info.file.ReadAll<store::SystemSettings>();
  info.file.Close();
  if (records.empty()) {
    dir.OpenShared(names::kSysInfo, store::kSystemSettingsSize,
                   OpenKind::kCreate);
    wall.settings = store::NewSettings(wall.today());
  } else {
    wall.settings = records.front();
  }
  wall.users = store::LoadRecords<store::UserRecord>(dir, names::kUsers);
  wall.posts = store::LoadRecords<store::PostHeader>(dir, names::kMsgs);
  wall.badWords = store::LoadBadWords(dir);
}

void SaveHandlerData(store::WallData& wall, int lastAuthor) {
  store::DataDir& dir = wall.dataDir();
  store::DenyAllScope denyAll(dir);
  dir.ReplaceFile(names::kSysInfo,
                  std::vector<store::SystemSettings>{wall.settings});
  const store::UserRecord* author = wall.UserAt(lastAuthor);
  if (lastAuthor < 1 || author == nullptr) return;
  store::OpenResult users = dir.OpenShared(
      names::kUsers, store::kUserRecordSize, OpenKind::kMustExist);
  // A file that has meanwhile shrunk below the record is not extended.
  if (static_cast<std::uint64_t>(lastAuthor) > users.file.RecordCount()) return;
  std::uint8_t buf[store::kUserRecordSize] = {};
  store::Encode(*author, buf);
  users.file.WriteRecord(static_cast<std::uint64_t>(lastAuthor - 1), buf);
}

}  // namespace murivane::mailer
