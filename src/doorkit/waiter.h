// The one place the kit blocks: poll(2) on the caller's line, the local
// keyboard and the hang-up signal, with a timeout that ends when the next
// thing is due. Tests put a waiter in its place that moves a manual clock
// instead of sleeping.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

namespace murivane::doorkit {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Waits until a descriptor is ready or `timeoutMs` passes (-1: no limit).
  // Returns the number of ready descriptors; 0 on a timeout or a signal.
  virtual int Wait(std::span<pollfd> fds, int timeoutMs) = 0;
};

class PollWaiter final : public Waiter {
 public:
  int Wait(std::span<pollfd> fds, int timeoutMs) override;
  // How often Wait returned, for the idle benchmark.
  std::uint64_t wakeups() const { return wakeups_; }

 private:
  std::uint64_t wakeups_ = 0;
};

}  // namespace murivane::doorkit
