#include "doorkit/local_forms.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "base/exit.h"
#include "doorkit/day_time.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/manual_waiter.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::ManualWaiter;
using testing::ScriptedKeyboard;

struct FormsFixture : ::testing::Test {
  base::ManualClock clock{base::LocalTime{2024, 5, 1, 12 * 3600, 0}};
  ManualWaiter waiter{clock};
  ScriptedKeyboard keyboard;
  std::ostringstream out;
  LocalForms forms{clock, waiter, keyboard, out, true};

  long tones() const { return std::ranges::count(out.str(), '\a'); }
};

TEST_F(FormsFixture, TypeAheadHoldsAtMost255KeysAndTonesForTheRest) {
  keyboard.Press(std::string(300, 'k'));
  EXPECT_TRUE(forms.KeyWaiting());
  EXPECT_EQ(forms.buffered(), 255u);
  EXPECT_EQ(tones(), 45);
  EXPECT_EQ(forms.GetKey(), 'k');
  EXPECT_EQ(forms.buffered(), 254u);
}

TEST_F(FormsFixture, KeysComeOutInTheOrderTheyWereTyped) {
  keyboard.Press("ab");
  EXPECT_TRUE(forms.KeyWaiting());
  keyboard.Press("c");
  std::string got;
  while (forms.KeyWaiting()) got += static_cast<char>(forms.GetKey());
  EXPECT_EQ(got, "abc");
  EXPECT_FALSE(forms.KeyWaiting());
}

TEST_F(FormsFixture, GetKeyFromTonesAtKeysOutsideTheSet) {
  struct Case {
    std::string typed;
    std::string allowed;
    bool upcase;
    char result;
    int tones;
  } cases[] = {
      {"x", "", false, 'x', 0},
      {"y", "YN", true, 'Y', 0},
      {"q y", "YN", true, 'Y', 2},
      {"y\r", "YN\r", false, '\r', 1},
  };
  for (const Case& c : cases) {
    out.str("");
    keyboard.Press(c.typed);
    EXPECT_EQ(forms.GetKeyFrom(c.allowed, c.upcase), c.result) << c.typed;
    EXPECT_EQ(tones(), c.tones) << c.typed;
    while (forms.KeyWaiting()) forms.GetKey();
  }
}

TEST_F(FormsFixture, SetColoursSendsOneSequenceAndNothingElse) {
  forms.SetColours(14, 1);
  forms.SetColours(7 + 128, 0);
  EXPECT_EQ(out.str(), "\x1b[0;1;44;33m\x1b[0;5;40;37m");
  std::ostringstream log;
  LocalForms plain(clock, waiter, keyboard, log, false);
  plain.SetColours(14, 1);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(NumText(-42), "-42");
}

// The pause is the clock's own (a relative wait, which midnight cannot
// lengthen), capped at 3276 tenths; nothing is read while it lasts.
TEST_F(FormsFixture, PauseTenthsWaitsOnTheClockAlone) {
  keyboard.Press("k");
  forms.PauseTenths(5);
  forms.PauseTenths(0);
  forms.PauseTenths(-3);
  EXPECT_EQ(clock.pauses(), 1);
  EXPECT_EQ(clock.Now().hundredths, 50);
  forms.PauseTenths(9999);
  EXPECT_EQ(clock.Now().secondOfDay, 12 * 3600 + 328);
  EXPECT_EQ(clock.Now().hundredths, 10);
  EXPECT_EQ(forms.buffered(), 0u);
}

// Standard input through a pipe: a key that arrives while GetKey waits is
// read, and input that has ended with no key left is a run-time error
// instead of a wait that never ends.
TEST(StreamKeyboardTest, ReadsAPipeAndStopsAtItsEnd) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  base::ManualClock clock{base::LocalTime{}};
  ManualWaiter waiter{clock};
  StreamKeyboard keyboard(p[0]);
  std::ostringstream out;
  LocalForms forms(clock, waiter, keyboard, out, false);
  waiter.Schedule(Millis(clock.Now()) + 1000, [&] {
    ASSERT_EQ(::write(p[1], "n", 1), 1);
    ::close(p[1]);
  });
  EXPECT_EQ(forms.GetKeyFrom("YN", true), 'N');
  EXPECT_THROW(forms.GetKey(), base::RunTimeError);
  ::close(p[0]);
}

}  // namespace
}  // namespace murivane::doorkit
