#include "doorkit/testing/manual_waiter.h"

#include <limits>
#include <stdexcept>

#include "doorkit/day_time.h"

namespace murivane::doorkit::testing {

void AdvanceMillis(base::ManualClock& clock, std::int64_t ms) {
  if (ms <= 0) return;
  base::LocalTime t = clock.Now();
  std::int64_t hundredths = t.hundredths + (ms + 9) / 10;
  clock.AdvanceSeconds(static_cast<int>(hundredths / 100));
  t = clock.Now();
  t.hundredths = static_cast<int>(hundredths % 100);
  clock.Set(t);
}

void ManualWaiter::Schedule(std::int64_t atMs, std::function<void()> action) {
  events_.emplace(atMs, std::move(action));
}

int ManualWaiter::Wait(std::span<pollfd> fds, int timeoutMs) {
  if (++waits_ > 1'000'000)
    throw std::runtime_error("the door keeps waiting without end");
  if (onWait_) onWait_();
  int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), settleMs_);
  if (n > 0) return n;
  std::int64_t now = Millis(clock_.Now());
  std::int64_t end = timeoutMs < 0 ? std::numeric_limits<std::int64_t>::max()
                                   : now + timeoutMs;
  if (!events_.empty() && events_.begin()->first <= end) {
    auto event = events_.begin();
    AdvanceMillis(clock_, event->first - now);
    auto action = std::move(event->second);
    events_.erase(event);
    action();
    return 0;
  }
  if (timeoutMs < 0)
    throw std::runtime_error("the door waits for a key that never comes");
  AdvanceMillis(clock_, timeoutMs);
  return 0;
}

}  // namespace murivane::doorkit::testing
