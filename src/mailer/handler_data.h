// The wall data the IN command starts from: the settings and the bad words.
// The lists themselves are read by each merge from the files as they are
// when it takes them (mailer/merge.h), never kept across other programs'
// changes.
#pragma once

#include "store/wall_data.h"

namespace murivane::mailer {

// Fills wall.settings and badWords. A missing or unreadable SysInfo.Dat
// gives the settings of a new installation and is created empty; unlike a
// door session this never deletes the other data files.
void LoadHandlerData(store::WallData& wall);

// Writes the settings into a SysInfo.Dat that holds none yet (a new
// installation). Settings that are there stay as other programs wrote
// them: IN changes none.
void SaveHandlerData(store::WallData& wall);

}  // namespace murivane::mailer
