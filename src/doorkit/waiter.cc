#include "doorkit/waiter.h"

#include <cerrno>

namespace murivane::doorkit {

int PollWaiter::Wait(std::span<pollfd> fds, int timeoutMs) {
  int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
  ++wakeups_;
  if (n < 0) {
    // EINTR: a signal (a hang-up) arrived; the caller looks at its flags.
    for (auto& f : fds) f.revents = 0;
    return 0;
  }
  return n;
}

}  // namespace murivane::doorkit
