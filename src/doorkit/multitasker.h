// Sharing the processor with the other nodes. The kit never polls in a
// loop: every wait blocks in poll(2) until something arrives or the next
// thing is due, so there is no time slice to give back and no DOS
// multitasker to find. The kind is always 0: the status line's five-column
// multitasker field says "Linux".
#pragma once

#include <string>

namespace murivane::doorkit {

struct DoorSession;

void DetectMultitasker(DoorSession& session);
// Gives up the rest of the time slice: nothing to do, the waits block.
inline void ReleaseSlice() {}
// The status-line text of a multitasker kind.
std::string MultitaskerText(int kind);

}  // namespace murivane::doorkit
