// Adding a user record that comes whole from elsewhere (the author of a post
// received from another BBS).
#pragma once

#include "store/records.h"
#include "store/shared_file.h"
#include "store/wall_data.h"

namespace murivane::store {

// Appends `record` to Users.Dat and to `users`, and returns its user number.
// The list is read again from the file under its lock first, so that the
// number is the record where it lands even when a door node added a user
// meanwhile; a user of the same name found then is returned instead. The
// list may then be longer than before, never reordered.
int AppendUserRecord(DataDir& dir, UserList& users, const UserRecord& record);

}  // namespace murivane::store
