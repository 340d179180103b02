#include "base/testing/manual_clock.h"

#include <gtest/gtest.h>

namespace murivane::base {
namespace {

TEST(ManualClockTest, StepsOverMonthAndYearEnds) {
  ManualClock clock({2024, 2, 28, 86399, 0});
  clock.AdvanceSeconds(1);
  EXPECT_EQ(clock.Now().day, 29);  // a leap year's February
  clock.Set({2026, 12, 31, 86000, 0});
  for (int i = 0; i < 5; ++i) clock.PauseTenths(100);  // 50 seconds in all
  EXPECT_EQ(clock.Now().secondOfDay, 86050);
  clock.PauseTenths(4000);
  LocalTime t = clock.Now();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.secondOfDay, 50);
  EXPECT_EQ(clock.pauses(), 6);
}

}  // namespace
}  // namespace murivane::base
