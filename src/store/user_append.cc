#include "store/user_append.h"

#include <algorithm>
#include <limits>

#include "store/file_names.h"

namespace murivane::store {

int AppendUserRecord(DataDir& dir, UserList& users, const UserRecord& record) {
  DenyAllScope denyAll(dir);
  OpenResult file =
      dir.OpenShared(names::kUsers, kUserRecordSize, OpenKind::kOpenOrCreate);
  users = file.file.ReadAll<UserRecord>();
  auto found = std::find_if(users.begin(), users.end(), [&](const auto& u) {
    return u.name == record.name;
  });
  if (found != users.end()) return static_cast<int>(found - users.begin()) + 1;
  if (users.size() >=
      static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
    throw base::RunTimeError(201, "user numbers out of range");
  users.push_back(record);
  file.file.AppendRecord(record);
  return static_cast<int>(users.size());
}

}  // namespace murivane::store
