// Times the kit computes with, taken from base::Clock readings.
//
// The session counts seconds from the day it started: a second of a later
// day counts 86400 more per day, so a call that runs over midnight (or over
// several) keeps counting up instead of jumping back. Milliseconds on the
// same scale time the short waits of the key decoder and the pauses.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace murivane::doorkit {

// Days since 1 January 1970 of a calendar date.
std::int64_t DayNumber(int year, int month, int day);

// Milliseconds since 1970-01-01 00:00 local time of a clock reading
// (hundredths resolution).
std::int64_t Millis(const base::LocalTime& t);

// Seconds of the day of `t`, counted from the day numbered `startDay`.
std::int32_t SecondsSinceDayStart(const base::LocalTime& t,
                                  std::int64_t startDay);

}  // namespace murivane::doorkit
