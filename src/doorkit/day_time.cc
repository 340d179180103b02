#include "doorkit/day_time.h"

namespace murivane::doorkit {

// The civil-calendar day count (proleptic Gregorian).
std::int64_t DayNumber(int year, int month, int day) {
  std::int64_t y = month <= 2 ? year - 1 : year;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t Millis(const base::LocalTime& t) {
  return (DayNumber(t.year, t.month, t.day) * 86400 + t.secondOfDay) * 1000 +
         t.hundredths * 10;
}

std::int32_t SecondsSinceDayStart(const base::LocalTime& t,
                                  std::int64_t startDay) {
  std::int64_t days = DayNumber(t.year, t.month, t.day) - startDay;
  if (days < 0) days = 0;  // the clock was set back over midnight
  return static_cast<std::int32_t>(days * 86400 + t.secondOfDay);
}

}  // namespace murivane::doorkit
