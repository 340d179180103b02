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

}  // namespace murivane::base
