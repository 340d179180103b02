#include "base/testing/manual_clock.h"

namespace murivane::base {
namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
  return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1];
}

}  // namespace

void ManualClock::NextDay() {
  if (++now_.day > DaysIn(now_.year, now_.month)) {
    now_.day = 1;
    if (++now_.month > 12) {
      now_.month = 1;
      ++now_.year;
    }
  }
}

void ManualClock::AdvanceSeconds(int seconds) {
  now_.secondOfDay += seconds;
  while (now_.secondOfDay >= 86400) {
    now_.secondOfDay -= 86400;
    NextDay();
  }
}

void ManualClock::PauseTenths(int tenths) {
  ++pauses_;
  tenthsCarry_ += tenths;
  AdvanceSeconds(tenthsCarry_ / 10);
  tenthsCarry_ %= 10;
  now_.hundredths = tenthsCarry_ * 10;
}

}  // namespace murivane::base
