#include "mailer/handler_data.h"

#include "store/file_names.h"
#include "store/wall_lock.h"

namespace murivane::mailer {

namespace names = store::names;
using store::OpenKind;

namespace {

constexpr store::LockRequest kSettingsLock = {.write =
                                                  store::Bit(store::kSettings)};

}  // namespace

void LoadHandlerData(store::WallData& wall) {
  store::DataDir& dir = wall.dataDir();
  {
    store::WallLock lock(dir, kSettingsLock);
    std::vector<store::SystemSettings> records =
        store::LoadRecords<store::SystemSettings>(dir, names::kSysInfo);
    if (records.empty()) {
      dir.OpenShared(names::kSysInfo, store::kSystemSettingsSize,
                     OpenKind::kOpenOrCreate);
      wall.settings = store::NewSettings(wall.today());
    } else {
      wall.settings = records.front();
    }
  }
  wall.badWords = store::LoadBadWords(dir);
}

void SaveHandlerData(store::WallData& wall) {
  store::DataDir& dir = wall.dataDir();
  store::WallLock lock(dir, kSettingsLock);
  store::OpenResult info = dir.OpenShared(
      names::kSysInfo, store::kSystemSettingsSize, OpenKind::kOpenOrCreate);
  if (info.file.RecordCount() > 0) return;
  lock.Touch(store::Bit(store::kSettings));
  info.file.AppendRecord(wall.settings);
  if (int r = info.file.file().SyncData(); r != base::kIoOk)
    store::IoFailure(r, info.file.path());
}

}  // namespace murivane::mailer
