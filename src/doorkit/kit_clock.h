// The clock of a program running on the kit: time from the kit's clock,
// pauses through the kit, so that a wait for a busy file still watches the
// carrier and the time the caller has left.
#pragma once

#include "base/clock.h"
#include "doorkit/door_kit.h"

namespace murivane::doorkit {

class KitClock final : public base::Clock {
 public:
  explicit KitClock(DoorKit& kit) : kit_(kit) {}
  base::LocalTime Now() override { return kit_.clock().Now(); }
  void PauseTenths(int tenths) override { kit_.PauseTenths(tenths); }

 private:
  DoorKit& kit_;
};

}  // namespace murivane::doorkit
