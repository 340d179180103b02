// A clock for tests and fuzz targets: it moves only when told to, and its
// pauses move it instead of waiting, so that a test of a 10-second retry
// loop or of midnight runs at once.
#pragma once

#include "base/clock.h"

namespace murivane::base {

// A clock that only moves when told to; pauses move it instead of waiting.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(LocalTime start) : now_(start) {}
  LocalTime Now() override { return now_; }
  void PauseTenths(int tenths) override;
  void Set(LocalTime t) { now_ = t; }
  void AdvanceSeconds(int seconds);
  // Moves to the next day at the same time of day.
  void NextDay();
  int pauses() const { return pauses_; }

 private:
  LocalTime now_;
  int pauses_ = 0;
  int tenthsCarry_ = 0;
};

}  // namespace murivane::base
