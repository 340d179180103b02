// The wall data the IN command works on: the settings, the users, the post
// headers and the bad words, read once before the packets are merged, and
// what is written back afterwards.
#pragma once

#include "store/wall_data.h"

namespace murivane::mailer {

// Fills wall.settings, users, posts and badWords. A missing or unreadable
// SysInfo.Dat gives the settings of a new installation and is created
// empty; unlike a door session this never deletes the other data files.
void LoadHandlerData(store::WallData& wall);

// Writes SysInfo.Dat anew and the record of user `lastAuthor` (the last
// author looked up by the merge, 0 for none) back into Users.Dat.
void SaveHandlerData(store::WallData& wall, int lastAuthor);

}  // namespace murivane::mailer
