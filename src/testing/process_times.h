// What a process of the test costs the processor while it waits: its user
// and system time from /proc/<pid>/stat, read also after it has ended and
// before it is reaped, so that a process that ends at once can be watched
// up to its end.
//
//   ProcessorWatch idle = WatchProcessor(door.pid(), 2.0);
//   EXPECT_FALSE(idle.ended);
//   EXPECT_LT(idle.share(), 0.1);  // a process that polls in a loop uses it
//   all
#pragma once

#include <sys/types.h>

namespace murivane::testing {

// The processor time `pid` has used so far, in seconds (-1 when there is
// no such process).
double ProcessorSeconds(pid_t pid);

// Whether the child `pid` has ended; it is left to be reaped.
bool HasEnded(pid_t pid);

struct ProcessorWatch {
  double processorSeconds = 0;  // used while watched
  double seconds = 0;           // the real time watched
  bool ended = false;           // the process ended while watched
  // The processor time as a share of the real time watched.
  double share() const { return seconds > 0 ? processorSeconds / seconds : 0; }
};

// Watches the child `pid` for `seconds` of real time, or until it ends.
ProcessorWatch WatchProcessor(pid_t pid, double seconds);

}  // namespace murivane::testing
