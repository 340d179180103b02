// The test caller: runs door code against a caller on the other end of a
// socketpair or pseudo-terminal, with a manual clock, a scripted local
// keyboard and a terminal emulator that shows what the caller sees.
//
//   TestCaller caller;                       // ANSI caller, remote call
//   caller.Type("abc\r");                    // keys already on the line
//   std::string s;
//   caller.door().InputLine(s, 30, false, true, false);
//   EXPECT_EQ(s, "abc");
//   EXPECT_EQ(caller.Row(1), "abc");         // the caller's screen
//
// Door code runs in the test's own thread. When it waits, the clock moves
// to the end of the wait or to the next scheduled event (TypeAt, PressAt,
// HangUpAt), so idle limits and time allowances pass at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/manual_clock.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/caller_terminal.h"
#include "doorkit/testing/manual_waiter.h"
#include "doorkit/testing/telnet_peer.h"

namespace murivane::doorkit::testing {

// Local keys for tests: a queue of PC key bytes (extended keys as a zero
// and the scan code).
class ScriptedKeyboard final : public LocalKeyboard {
 public:
  int fd() const override { return -1; }
  bool KeyPressed() override { return !keys_.empty(); }
  std::uint8_t ReadKey() override {
    std::uint8_t k = static_cast<std::uint8_t>(keys_.front());
    keys_.erase(0, 1);
    return k;
  }
  void Press(std::string_view keys) { keys_ += keys; }
  void PressExtended(std::uint8_t scan) {
    keys_ += '\0';
    keys_ += static_cast<char>(scan);
  }

 private:
  std::string keys_;
};

// Counts the tones of a local call, and keeps the lines the view was
// closed with.
class RecordingView final : public LocalView {
 public:
  void Paint(const CellScreen&) override { ++paints; }
  void Beep() override { ++beeps; }
  void Close(const std::vector<std::string>& lines) override {
    closed = true;
    closingLines = lines;
  }
  int paints = 0;
  int beeps = 0;
  bool closed = false;
  std::vector<std::string> closingLines;
};

enum class CallKind { kAnsi, kAscii, kLocal };
enum class Transport { kSocketPair, kPseudoTerminal };

struct CallerOptions {
  CallKind kind = CallKind::kAnsi;
  Transport transport = Transport::kSocketPair;
  // The caller's terminal speaks UTF-8, and the door knows it.
  bool utf8 = false;
  // The line carries the telnet protocol: the door's line speaks it, and
  // the caller is a telnet client (telnet_peer.h).
  bool telnet = false;
  bool localEcho = true;
  base::LocalTime start{2024, 5, 1, 12 * 3600, 0};
  int timeLimit = 18000;
};

class TestCaller {
 public:
  explicit TestCaller(CallerOptions options = {});
  ~TestCaller();
  TestCaller(const TestCaller&) = delete;
  TestCaller& operator=(const TestCaller&) = delete;

  DoorKit& door() { return *door_; }
  DoorSession& session() { return door_->session(); }
  base::ManualClock& clock() { return clock_; }
  ManualWaiter& waiter() { return waiter_; }
  ScriptedKeyboard& keyboard() { return keyboard_; }
  RecordingView& view() { return view_; }

  // The caller types (now, or `seconds` after now on the clock); on a
  // telnet line every 0xFF typed is doubled.
  void Type(std::string_view bytes);
  void TypeAt(double seconds, std::string bytes);
  // Bytes written into the line as they are: telnet commands.
  void SendRaw(std::string_view bytes);
  void SendRawAt(double seconds, std::string bytes);
  // One key a second from a second on, so that no key is typed ahead of a
  // FlushInput that the door code does between them.
  void TypeSlowly(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      TypeAt(static_cast<double>(i + 1), std::string(keys.substr(i, 1)));
  }
  // The sysop presses keys on the local keyboard.
  void PressAt(double seconds, std::string keys);
  void HangUp();
  void HangUpAt(double seconds);

  // Everything the door has sent so far / since the last TakeReceived
  // (on a telnet line: its data, without the commands).
  const std::string& Received();
  std::string TakeReceived();
  // The telnet client's side: the commands the door sent, and requests
  // of its own (caller.SendRaw(caller.peer().Request(251, 31))).
  TelnetPeer& peer() {
    Collect();
    return peer_;
  }

  // The caller's screen.
  const CallerTerminal& terminal();
  std::string Row(int row) { return terminal().Row(row); }
  CallerCell Cell(int column, int row) { return terminal().Cell(column, row); }
  int bells() { return terminal().bells(); }

  // The door's local screen, row 1..25 as UTF-8, trailing blanks removed.
  std::string LocalRow(int row) const;
  // The door's caller-side descriptor, to start a line on (see Reconnect).
  int doorFd() const { return doorFd_; }

 private:
  void Collect();
  std::int64_t AtClock(double seconds);

  CallerOptions options_;
  base::ManualClock clock_;
  ManualWaiter waiter_;
  ScriptedKeyboard keyboard_;
  RecordingView view_;
  std::unique_ptr<DoorKit> door_;
  CallerTerminal terminal_;
  TelnetPeer peer_;
  int callerFd_ = -1;
  int doorFd_ = -1;
  std::string received_;
  std::size_t taken_ = 0;
};

}  // namespace murivane::doorkit::testing
