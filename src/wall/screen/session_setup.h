// What the door sets in the kit's session before the caller sees anything
// (its title, time limit, status row and screen handling), and which node
// of Inuse.Dat the session is.
#pragma once

#include <string_view>

#include "doorkit/door_session.h"
#include "store/records.h"

namespace murivane::wall {

inline constexpr std::string_view kDoorTitle = "Murivane V1.41";
inline constexpr int kDoorTimeLimit = 18000;

void SetUpDoorSession(doorkit::DoorSession& s);

// A local session is node 0; on standard input and output the node number
// names the session, on a port the port does.
store::NodeId SessionNode(const doorkit::DoorSession& s);

}  // namespace murivane::wall
