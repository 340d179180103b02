#include <gtest/gtest.h>

#include "base/exit.h"
#include "base/testing/exit_code.h"
#include "doorkit/door_kit.h"
#include "doorkit/scan_codes.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::CallKind;
using testing::TestCaller;

using base::ExitCodeOf;

TEST(SessionWatchTest, IdleCallerHearsTheLastTwentySecondsAndIsCut) {
  TestCaller caller;
  std::int32_t start = caller.door().SecondOfDay();
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitIdle);
  EXPECT_EQ(caller.door().SecondOfDay() - start, 180);
  EXPECT_EQ(caller.bells(), 20);  // seconds 161..180
  // Without a local view the door wakes for the beeps only, not every second.
  EXPECT_LT(caller.waiter().waits(), 25u);
}

TEST(SessionWatchTest, KeyAtTheLastSecondIsTakenAndRestartsTheTimer) {
  TestCaller caller;
  caller.TypeAt(179, "a");
  caller.TypeAt(179 + 179, "b");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
  EXPECT_EQ(caller.door().GetKey(), Key::Char('b'));
}

TEST(SessionWatchTest, TimeLimitWarnsOnceThenExpiresDuringOutput) {
  TestCaller caller({.timeLimit = 600});
  DoorKit& door = caller.door();
  caller.clock().AdvanceSeconds(540);
  door.ShowText("x");
  EXPECT_FALSE(door.session().timeWarned);
  caller.clock().AdvanceSeconds(1);
  door.ShowText("y");
  EXPECT_TRUE(door.session().timeWarned);
  EXPECT_EQ(caller.Row(1), "Approaching Time Limit");
  EXPECT_EQ(caller.Cell(1, 1).fore, 12);
  caller.clock().AdvanceSeconds(59);
  EXPECT_EQ(ExitCodeOf([&] { door.ShowText("z"); }), kExitTimeLimit);
  EXPECT_EQ(caller.Row(1), "Time Limit Expired");
}

TEST(SessionWatchTest, WaitingCallerRunsOutOfTime) {
  TestCaller caller({.timeLimit = 100});
  caller.TypeAt(90, "a");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitTimeLimit);
  EXPECT_EQ(caller.door().SecondOfDay() - caller.session().sessionStart, 100);
}

TEST(SessionWatchTest, CallOverMidnightKeepsCounting) {
  TestCaller caller({.start = {2024, 5, 1, 86400 - 30, 0}, .timeLimit = 120});
  caller.TypeAt(60, "a");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
  EXPECT_EQ(caller.clock().Now().day, 2);
  EXPECT_EQ(caller.door().SecondOfDay(), 86400 + 30);
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitTimeLimit);
  EXPECT_EQ(caller.clock().Now().secondOfDay, 90);
}

TEST(SessionWatchTest, HangUpEndsTheCallWithLostCarrier) {
  TestCaller caller;
  caller.HangUpAt(5);
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitCarrier);
  TestCaller writer;
  writer.HangUp();
  EXPECT_EQ(ExitCodeOf([&] {
              for (int i = 0; i < 100; ++i) writer.door().ShowLine("text");
            }),
            kExitCarrier);
}

TEST(SessionWatchTest, LocalKeysInARemoteCall) {
  TestCaller caller;
  caller.keyboard().Press("xyz");
  caller.TypeAt(1, "a");
  EXPECT_EQ(caller.door().GetKey(),
            Key::Char('a'));  // the sysop's letters are lost
  EXPECT_FALSE(caller.keyboard().KeyPressed());
  caller.keyboard().PressExtended(scan::kF8);
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitSysopKill);
}

TEST(SessionWatchTest, LocalCallGetsExtendedKeysWhole) {
  TestCaller caller({.kind = CallKind::kLocal});
  caller.keyboard().PressExtended(scan::kF8);
  caller.keyboard().PressExtended(scan::kF10);
  caller.keyboard().Press("a");
  EXPECT_EQ(caller.door().GetKey(), Key::Scan(scan::kF8));
  EXPECT_EQ(caller.door().GetKey(), Key::Scan(scan::kF10));
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
}

TEST(SessionWatchTest, CallerCursorKeysAndEnterForms) {
  TestCaller caller;
  caller.Type("\x1b[D");
  caller.Type(std::string("\r\0x", 3));
  caller.Type("\x1b");
  EXPECT_EQ(caller.door().GetKey(), Key::Scan(scan::kLeft));
  EXPECT_EQ(caller.door().GetKey(), Key::Char('\r'));
  EXPECT_EQ(caller.door().GetKey(), Key::Char('x'));
  EXPECT_EQ(caller.door().GetKey(), Key::Char(0x1b));  // after the short wait
}

TEST(SessionWatchTest, GetKeyFromBeepsUntilAllowed) {
  TestCaller caller;
  caller.Type("qy");
  EXPECT_EQ(caller.door().GetKeyFrom("YN", true), 'Y');
  EXPECT_EQ(caller.bells(), 1);
  caller.Type("q");
  EXPECT_EQ(caller.door().GetKeyFrom("", false), 'q');
}

TEST(SessionWatchTest, FlushInputDropsPendingKeys) {
  TestCaller caller;
  caller.Type("abc\x1b[A");
  caller.door().FlushInput();
  EXPECT_FALSE(caller.door().KeyWaiting());
  caller.Type("d");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('d'));
}

TEST(SessionWatchTest, PauseWatchesNothing) {
  TestCaller caller;
  caller.HangUp();
  base::LocalTime before = caller.clock().Now();
  caller.door().PauseTenths(5);
  base::LocalTime after = caller.clock().Now();
  EXPECT_EQ((after.secondOfDay - before.secondOfDay) * 100 + after.hundredths -
                before.hundredths,
            50);
}

TEST(SessionWatchTest, ReceiveRingDropsThe4096thUnreadByte) {
  TestCaller caller;
  caller.Type(std::string(5000, 'k'));
  caller.door().line()->Pump();
  EXPECT_EQ(caller.door().line()->rx().size(), 4095u);
  EXPECT_TRUE(caller.door().line()->overrun());
}

TEST(SessionWatchTest, PseudoTerminalLineIsRawAndHangsUp) {
  TestCaller caller({.transport = testing::Transport::kPseudoTerminal});
  caller.Type("a\r");  // no echo, no CR translation, no line buffering
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
  EXPECT_EQ(caller.door().GetKey(), Key::Char('\r'));
  EXPECT_EQ(caller.TakeReceived(), "");
  caller.door().ShowText("hi");
  caller.door().SendText("\n");  // no LF to CR LF on the way out
  EXPECT_EQ(caller.TakeReceived(), "\x1b[1;1Hhi\n");
  caller.HangUp();
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitCarrier);
}

}  // namespace
}  // namespace murivane::doorkit
