// The sysop's console: the local screen drawn on a terminal (CP437 shown as
// Unicode, the PC colours as terminal colours, bright and blink included,
// the status rows with the rest) and that terminal's keyboard, whose key
// sequences arrive as the PC's keys (extended keys as a zero and the scan
// code, see scan_codes.h).
//
// It talks only to the terminal it was opened on, never to the standard
// input and output, so a caller on those is never disturbed. A terminal
// that goes away (closed, hung up) is Gone; Close gives the terminal back
// to what ran before and leaves the door's last lines on it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/local_side.h"

namespace murivane::doorkit {

class LocalConsole final : public LocalView, public LocalKeyboard {
 public:
  ~LocalConsole() override;
  LocalConsole(const LocalConsole&) = delete;
  LocalConsole& operator=(const LocalConsole&) = delete;

  // LocalKeyboard.
  int fd() const override;
  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  bool Gone() override;

  // LocalView. Paint sends only what changed since the last paint.
  void Paint(const CellScreen& screen) override;
  void Beep() override;
  void Close(const std::vector<std::string>& lines) override;

  // How the terminal shows colours: 16 colours, or 8 with bold for the
  // bright ones, or none.
  int colours() const;

 private:
  struct Terminal;
  explicit LocalConsole(std::unique_ptr<Terminal> terminal);
  void ReadTerminalKeys();

  std::unique_ptr<Terminal> t_;
  std::deque<std::uint8_t> keys_;
  std::uint64_t paintedVersion_ = 0;
  int paintedX_ = 0;
  int paintedY_ = 0;
  bool painted_ = false;
  bool gone_ = false;

  friend std::unique_ptr<LocalConsole> OpenLocalConsole(
      const std::string& ttyPath);
};

// Opens the console on the terminal device `ttyPath`, or on the terminal
// the door runs in (its controlling terminal) when the path is empty.
// nullptr when there is no such terminal or it cannot be driven.
std::unique_ptr<LocalConsole> OpenLocalConsole(const std::string& ttyPath);

// Whether the door runs in a terminal (has a controlling terminal).
bool RunsInTerminal();

}  // namespace murivane::doorkit
