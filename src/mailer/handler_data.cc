#include "mailer/handler_data.h"

#include "store/file_names.h"
#include "store/transaction.h"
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
  store::Transaction t(wall.dataDir(), kSettingsLock, store::Durability::kLog);
  t.Begin({names::kSysInfo}, {});
  store::SharedFile& info =
      t.Append(names::kSysInfo, store::kSystemSettingsSize);
  if (info.RecordCount() > 0) return;
  info.AppendRecord(wall.settings);
  t.Commit();
}

}  // namespace murivane::mailer
