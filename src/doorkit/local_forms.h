// The console forms of the kit for a program without a caller (the mail
// handler): keys from the local keyboard through a type-ahead buffer,
// GetKeyFrom, a plain pause and colours on the console. No idle limit, no
// time allowance, no carrier; NumText (door_kit.h) works as everywhere.
//
//   StreamKeyboard keyboard(STDIN_FILENO);
//   LocalForms console(clock, waiter, keyboard, std::cout,
//                      isatty(STDOUT_FILENO));
//   console.SetColours(14, 0);
//   std::uint8_t answer = console.GetKeyFrom("YN\r", true);
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "doorkit/local_side.h"
#include "doorkit/posix_guards.h"
#include "doorkit/waiter.h"

namespace murivane::doorkit {

// Keys read from a descriptor (standard input), byte by byte. A terminal
// is put into raw mode while it lives, so keys come without Enter.
class StreamKeyboard final : public LocalKeyboard {
 public:
  explicit StreamKeyboard(int fd);
  // -1 once the input has ended: there is nothing more to wait for.
  int fd() const override { return ended_ ? -1 : fd_; }
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;

 private:
  void ReadAvailable();

  int fd_;
  std::optional<RawTerminal> raw_;
  NonBlocking nonBlocking_;
  std::deque<std::uint8_t> keys_;
  bool ended_ = false;
};

class LocalForms {
 public:
  // The type-ahead buffer holds this many keys; one more sounds a tone.
  static constexpr std::size_t kTypeAhead = 255;

  // `colours`: whether SetColours sends colour sequences to `out` (not
  // when it is a log file).
  LocalForms(base::Clock& clock, Waiter& waiter, LocalKeyboard& keyboard,
             std::ostream& out, bool colours);

  bool KeyWaiting();
  // Waits for a key when none is buffered. Input that has ended with no
  // key left is a run-time error: no key can come any more.
  std::uint8_t GetKey();
  std::uint8_t GetKeyFrom(std::string_view allowed, bool upcase);
  // Waits n tenths of a second (at most 3276), watching nothing.
  void PauseTenths(int tenths);
  // The console's text and background colours, and nothing else.
  void SetColours(int fore, int back);
  std::size_t buffered() const { return buffer_.size(); }

 private:
  void TakeKeys();
  void Tone();

  base::Clock& clock_;
  Waiter& waiter_;
  LocalKeyboard& keyboard_;
  std::ostream& out_;
  bool colours_;
  std::deque<std::uint8_t> buffer_;
};

}  // namespace murivane::doorkit
