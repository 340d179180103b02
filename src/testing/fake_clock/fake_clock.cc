// A set wall clock for the programs under test, preloaded into them
// (LD_PRELOAD, or the emulator's -E): CLOCK_REALTIME, time() and
// gettimeofday() say a moment of the test's choosing, so that the dates,
// names and times the programs write can be checked at any moment, past
// the end of a 32-bit time_t (2038-01-19 03:14:07 UTC) too.
//
//   MURIV_FAKE_CLOCK="2040-03-05 21:45:30"    stands still at that moment
//   MURIV_FAKE_CLOCK="@2040-03-05 21:45:30"   starts there and goes on
//
// The moment is in UTC. A 32-bit machine has two sets of these calls: the
// plain ones of 32-bit time_t, and those a program built with 64-bit time_t
// calls (__clock_gettime64, __time64, __gettimeofday64); both are answered
// here. Debian 12's libfaketime answers only the plain ones, so a 64-bit
// time_t program on armhf would run on the real clock under it. A plain
// call whose time_t cannot hold the moment fails with EOVERFLOW, as the C
// library's own calls do past 2038. Monotonic clocks, file times and waits
// are left alone; without the variable every call is the real one.
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#define FAKE_CLOCK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The C library's structures of 64-bit time on a 32-bit machine.
struct Timespec64 {
  int64_t tv_sec;
  int32_t tv_nsec;
  int32_t padding;
};
struct Timeval64 {
  int64_t tv_sec;
  int64_t tv_usec;
};

struct Instant {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

bool faked = false;
bool moves = false;
Instant moment;     // the set moment
Instant realStart;  // the real clock when the program started

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

using PlainGet = int (*)(clockid_t, struct timespec*);
using Get64 = int (*)(clockid_t, Timespec64*);

// The C library's own calls, looked up at first use (no guarded statics:
// this library does without the C++ library).
PlainGet realPlain = nullptr;
PlainGet RealPlain() {
  if (realPlain == nullptr)
    realPlain = reinterpret_cast<PlainGet>(dlsym(RTLD_NEXT, "clock_gettime"));
  return realPlain;
}

#if __TIMESIZE == 32
Get64 real64 = nullptr;
Get64 Real64() {
  if (real64 == nullptr)
    real64 = reinterpret_cast<Get64>(dlsym(RTLD_NEXT, "__clock_gettime64"));
  return real64;
}
#endif

// The real clock in 64 bits, whatever this machine's time_t.
bool RealNow(clockid_t id, Instant& now) {
#if __TIMESIZE == 32
  Timespec64 ts{};
  if (Real64() == nullptr || Real64()(id, &ts) != 0) return false;
#else
  struct timespec ts {};
  if (RealPlain() == nullptr || RealPlain()(id, &ts) != 0) return false;
#endif
  now = {ts.tv_sec, ts.tv_nsec};
  return true;
}

bool Faked(clockid_t id) {
  return faked && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE);
}

Instant Now() {
  if (!moves) return moment;
  Instant real;
  if (!RealNow(CLOCK_REALTIME, real)) return moment;
  int64_t nanoseconds = moment.nanoseconds +
                        (real.seconds - realStart.seconds) * 1000000000 +
                        (real.nanoseconds - realStart.nanoseconds);
  return {moment.seconds + nanoseconds / 1000000000, nanoseconds % 1000000000};
}

// Whether a time_t as wide as `T` holds `seconds`.
template <typename T>
bool Holds(int64_t seconds) {
  return static_cast<int64_t>(static_cast<T>(seconds)) == seconds;
}

__attribute__((constructor)) void SetUp() {
  const char* text = getenv("MURIV_FAKE_CLOCK");
  if (text == nullptr || *text == '\0') return;
  moves = *text == '@';
  int year, month, day, hour, minute, second;
  if (sscanf(text + (moves ? 1 : 0), "%d-%d-%d %d:%d:%d", &year, &month, &day,
             &hour, &minute, &second) != 6) {
    fprintf(stderr, "fake_clock: MURIV_FAKE_CLOCK=%s is no moment\n", text);
    abort();
  }
  moment.seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                   minute * 60 + second;
  if (moves && !RealNow(CLOCK_REALTIME, realStart)) {
    fprintf(stderr, "fake_clock: the real clock cannot be read\n");
    abort();
  }
  faked = true;
}

}  // namespace

FAKE_CLOCK_EXPORT int clock_gettime(clockid_t id,
                                    struct timespec* ts) noexcept {
  if (!Faked(id)) return RealPlain() ? RealPlain()(id, ts) : -1;
  const Instant now = Now();
  if (!Holds<time_t>(now.seconds)) {
    errno = EOVERFLOW;
    return -1;
  }
  ts->tv_sec = static_cast<time_t>(now.seconds);
  ts->tv_nsec = static_cast<long>(now.nanoseconds);
  return 0;
}

FAKE_CLOCK_EXPORT time_t time(time_t* out) noexcept {
  struct timespec ts {};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return static_cast<time_t>(-1);
  if (out != nullptr) *out = ts.tv_sec;
  return ts.tv_sec;
}

FAKE_CLOCK_EXPORT int gettimeofday(struct timeval* tv, void* zone) noexcept {
  (void)zone;  // obsolete: the C library leaves it zero or untouched too
  struct timespec ts {};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
  tv->tv_sec = ts.tv_sec;
  tv->tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
  return 0;
}

#if __TIMESIZE == 32
FAKE_CLOCK_EXPORT int __clock_gettime64(clockid_t id, Timespec64* ts) {
  if (!Faked(id)) return Real64() ? Real64()(id, ts) : -1;
  const Instant now = Now();
  ts->tv_sec = now.seconds;
  ts->tv_nsec = static_cast<int32_t>(now.nanoseconds);
  ts->padding = 0;
  return 0;
}

FAKE_CLOCK_EXPORT int64_t __time64(int64_t* out) {
  Timespec64 ts{};
  if (__clock_gettime64(CLOCK_REALTIME, &ts) != 0) return -1;
  if (out != nullptr) *out = ts.tv_sec;
  return ts.tv_sec;
}

FAKE_CLOCK_EXPORT int __gettimeofday64(Timeval64* tv, void* zone) {
  (void)zone;
  Timespec64 ts{};
  if (__clock_gettime64(CLOCK_REALTIME, &ts) != 0) return -1;
  if (tv != nullptr) *tv = {ts.tv_sec, ts.tv_nsec / 1000};
  return 0;
}
#endif
