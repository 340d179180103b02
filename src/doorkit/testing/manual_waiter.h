// A Waiter for tests: instead of sleeping, it moves a ManualClock to the
// end of the wait, or to the next scheduled event (a key typed, a hang-up)
// if that comes first, and runs the event. Waits that would never end fail
// the test instead of hanging it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "base/testing/manual_clock.h"
#include "doorkit/waiter.h"

namespace murivane::doorkit::testing {

// Moves a manual clock forward by `ms` (rounded up to hundredths).
void AdvanceMillis(base::ManualClock& clock, std::int64_t ms);

class ManualWaiter final : public Waiter {
 public:
  explicit ManualWaiter(base::ManualClock& clock) : clock_(clock) {}

  int Wait(std::span<pollfd> fds, int timeoutMs) override;

  // Runs `action` when the clock reaches `atMs` (clock milliseconds).
  void Schedule(std::int64_t atMs, std::function<void()> action);
  // Called at the start of every wait (the harness reads the caller's side).
  void OnWait(std::function<void()> hook) { onWait_ = std::move(hook); }
  // How long a wait looks for ready descriptors in real time before the
  // clock moves: 0 for socketpairs, a few milliseconds for terminals.
  void SetSettleMs(int ms) { settleMs_ = ms; }
  std::uint64_t waits() const { return waits_; }

 private:
  base::ManualClock& clock_;
  std::multimap<std::int64_t, std::function<void()>> events_;
  std::function<void()> onWait_;
  int settleMs_ = 0;
  std::uint64_t waits_ = 0;
};

}  // namespace murivane::doorkit::testing
