// What the door sets up before the caller sees anything (the kit's title,
// time limit, status row and screen handling), the InterBBS work
// directories it makes before the wall's session starts, and which node of
// Inuse.Dat the session is.
#pragma once

#include <filesystem>

#include "doorkit/door_session.h"
#include "store/records.h"

namespace murivane::wall {

inline constexpr int kDoorTimeLimit = 18000;

void SetUpDoorSession(doorkit::DoorSession& s);

// Makes the InterBBS work directories Infiles and Outfiles in the door
// directory `dir`, where they are missing.
void MakeWorkDirectories(const std::filesystem::path& dir);

// A local session is node 0; on standard input and output the node number
// names the session, on a port the port does.
store::NodeId SessionNode(const doorkit::DoorSession& s);

}  // namespace murivane::wall
