// The sysop's side of the door: a keyboard and a view of the local screen.
// Both are optional: a door whose caller is on standard input and output
// usually has neither.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/cell_screen.h"

namespace murivane::doorkit {

// Keys as the PC delivered them: a character, or a zero followed by the
// scan code of an extended key.
class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // A descriptor that becomes readable when a key arrives, or -1.
  virtual int fd() const = 0;
  virtual bool KeyPressed() = 0;
  // The next byte; only after KeyPressed returned true.
  virtual std::uint8_t ReadKey() = 0;
  // Whether the keyboard's terminal has gone (closed, hung up): no key
  // comes any more, and nobody sees what is shown there. Asked when its
  // descriptor reports a hang-up.
  virtual bool Gone() { return false; }
};

class LocalView {
 public:
  virtual ~LocalView() = default;
  // Brings the sysop's terminal up to date with the screen.
  virtual void Paint(const CellScreen& screen) = 0;
  // The speaker tone.
  virtual void Beep() = 0;
  // The door is ending: the view goes, and `lines` (why the door ended)
  // stay on the terminal for the sysop to read after the door has gone.
  virtual void Close(const std::vector<std::string>& lines) = 0;
};

}  // namespace murivane::doorkit
