#include "base/clock.h"

#include <time.h>

#include <cerrno>

namespace murivane::base {

LocalTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.secondOfDay = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return t;
}

void SystemClock::PauseTenths(int tenths) {
  if (tenths <= 0) return;
  timespec rest{tenths / 10, (tenths % 10) * 100'000'000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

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
