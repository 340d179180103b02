// The door on a telnet connection: a socket pair with a telnet client (the
// test caller's TelnetPeer, written apart from the door's libtelnet codec)
// on the other end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/exit_code.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::CallerOptions;
using testing::TestCaller;

const std::string kIac = "\xFF";
std::string Cmd(int verb, int option) {
  return kIac + static_cast<char>(verb) + static_cast<char>(option);
}
constexpr int kWill = 251, kDo = 253, kSb = 250, kSe = 240, kNop = 241;

using base::ExitCodeOf;

TEST(TelnetLineTest, NegotiationEndsAfterOneRound) {
  TestCaller caller({.telnet = true});
  // The client asks the door for the terminal type and offers NAWS.
  caller.SendRaw(caller.peer().Request(kDo, 24) +
                 caller.peer().Request(kWill, 31) + kIac +
                 static_cast<char>(kSb) + std::string{31, 0, 100, 0, 30} +
                 kIac + static_cast<char>(kSe));
  caller.Type("k");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('k'));
  caller.door().ShowText("hello");
  caller.TakeReceived();
  caller.door().PauseTenths(5);  // the answers have time to go both ways
  const std::vector<std::string> expected = {"WILL 1", "WILL 3",  "WILL 0",
                                             "DO 0",   "WONT 24", "DO 31"};
  EXPECT_EQ(caller.peer().commands(), expected);
  EXPECT_EQ(caller.TakeReceived(), "");
  ASSERT_NE(caller.door().line()->telnet(), nullptr);
  EXPECT_EQ(caller.door().line()->telnet()->windowSize(),
            (WindowSize{100, 30}));
  EXPECT_EQ(caller.Row(1), "hello");
}

// Commands split over several reads, with the door reading in between,
// never reach the keys; IAC IAC is the key 0xFF and CR NUL one Enter.
TEST(TelnetLineTest, SplitCommandsAndEscapedBytes) {
  TestCaller caller({.telnet = true});
  caller.SendRawAt(1, "a" + kIac);
  caller.SendRawAt(2, std::string(1, static_cast<char>(kDo)));
  caller.SendRawAt(3, std::string(1, '\x01') + "b" + kIac);
  caller.SendRawAt(4, std::string{static_cast<char>(kSb), 31, 0} + "P");
  caller.SendRawAt(5, std::string{0, 25} + kIac);
  caller.SendRawAt(6, std::string(1, static_cast<char>(kSe)) + kIac +
                          static_cast<char>(kNop) + kIac + kIac + "\r");
  caller.SendRawAt(7, std::string(1, '\0') + "z\r\n!");
  std::string keys;
  for (int i = 0; i < 6; ++i)
    keys += static_cast<char>(caller.door().GetKey().code);
  EXPECT_EQ(keys, "ab\xFF\rz\r");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('!'));  // CR LF was one Enter too
  // What the door sends with 0xFF in it arrives as that byte.
  caller.TakeReceived();
  caller.door().ShowText("x\xFFy");
  EXPECT_EQ(caller.TakeReceived(), "\x1b[1;1Hx\xFFy");
}

// A flush of the type-ahead in the middle of a subnegotiation: the part
// before it must not make the keys after it part of the command, the part
// after it must not become keys.
TEST(TelnetLineTest, FlushingInputKeepsTheCommandsWhole) {
  const std::string sb = kIac + static_cast<char>(kSb) + '\x1F';
  const std::string se = kIac + static_cast<char>(kSe);
  {
    TestCaller caller({.telnet = true});
    caller.SendRaw("x" + sb + std::string(1, '\0'));
    EXPECT_EQ(caller.door().GetKey(), Key::Char('x'));
    caller.SendRaw(std::string{80, 0, 24} + se);
    caller.door().FlushInput();
    caller.Type("k");
    EXPECT_EQ(caller.door().GetKey(), Key::Char('k'));
  }
  {
    TestCaller caller({.telnet = true});
    caller.SendRaw(sb + std::string(1, '\0') + "P");
    caller.door().FlushInput();
    caller.SendRaw(std::string{0, 24} + se + "k");
    EXPECT_EQ(caller.door().GetKey(), Key::Char('k'));
  }
}

TEST(TelnetLineTest, HangUpIsALostCarrier) {
  TestCaller caller({.telnet = true});
  caller.HangUpAt(3);
  EXPECT_EQ(ExitCodeOf([&] { caller.door().GetKey(); }), kExitCarrier);
}

// A UTF-8 character with a command in the middle of it is still one key.
TEST(TelnetLineTest, UtfEightCallerOnTelnet) {
  TestCaller caller({.utf8 = true, .telnet = true});
  caller.SendRaw("\xC3" + Cmd(kWill, 3) + "\xA9");
  EXPECT_EQ(caller.door().GetKey(), Key::Char(0x82));
  caller.door().ShowText("\x82\xC9");
  EXPECT_EQ(caller.Row(1), "é╔");
}

}  // namespace
}  // namespace murivane::doorkit
