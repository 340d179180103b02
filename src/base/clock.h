// The clock every program reads the date, the time of day and its pauses
// from. Programs use SystemClock; tests use base/testing/manual_clock.h,
// which they set and step, so that a test of a 10-second retry loop or of
// midnight runs at once.
#pragma once

namespace murivane::base {

struct LocalTime {
  int year = 1980;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int secondOfDay = 0;  // 0..86399
  int hundredths = 0;   // 0..99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Waits the given number of tenths of a second.
  virtual void PauseTenths(int tenths) = 0;
};

class SystemClock final : public Clock {
 public:
  LocalTime Now() override;
  void PauseTenths(int tenths) override;
};

}  // namespace murivane::base
