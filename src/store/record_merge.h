// Three-way merges of the records a program keeps in memory for a while:
// the caller's UserRecord and the wall's SystemSettings.
//
// `base` is the record as the file held it when the program read it,
// `mine` what the program made of it since, `theirs` what the file holds
// now. A field the program changed takes its value; every other field
// keeps what other programs wrote meanwhile. Fields that belong together
// (a name and its colours) count as one.
#pragma once

#include "store/records.h"

namespace murivane::store {

UserRecord MergeUser(const UserRecord& base, const UserRecord& mine,
                     const UserRecord& theirs);

SystemSettings MergeSettings(const SystemSettings& base,
                             const SystemSettings& mine,
                             const SystemSettings& theirs);

}  // namespace murivane::store
