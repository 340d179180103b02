// The graffiti editor for plain-text callers, who have no cursor
// addressing: a line at a time, appending at the end of the current line
// and backspacing, each line after the prompt ">> ". It works on the same
// model (EditBuffer) and colour rules as the full-screen editor; only the
// echo and erasing on the caller's screen are its own.
#pragma once

#include <cstdint>
#include <string>

#include "doorkit/door_kit.h"
#include "store/records.h"
#include "wall/edit/edit_buffer.h"
#include "wall/edit/edit_keys.h"

namespace murivane::wall {

class LineModeEditor {
 public:
  LineModeEditor(doorkit::DoorKit& kit, EditBuffer& buffer,
                 const store::UserRecord& user)
      : kit_(kit),
        buffer_(buffer),
        commands_{user.foreKey, user.backKey, user.specialKey} {}

  // Runs until the caller finishes or throws the text away; returns true
  // when it was thrown away. The buffer keeps the text.
  bool Run();

  // Prints the text again, each line after ">> ", up to the cursor line;
  // the caller's cursor ends at the end of the cursor line.
  void LineModeReprint();
  // Types `ch` at the end of the current line and echoes it: the last
  // line's limit and the word wrap are answered on the caller's screen.
  void LineModeType(std::uint8_t ch);

 private:
  void Backspace();
  void Enter();
  void AskThrowAway();
  void Pick(std::uint8_t key);
  void EraseShown(int count);
  void LineEnds(int count);

  doorkit::DoorKit& kit_;
  EditBuffer& buffer_;
  CommandKeys commands_;
  // How many characters of the cursor line the caller's screen shows after
  // the prompt; the caller's cursor stands just behind them.
  int shown_ = 0;
};

// The keys the line editor reads: the printable characters but backquote
// and tilde, CR, BS, the CP437 letters the full-screen editor takes,
// Ctrl-Z, ESC and the caller's three command keys.
std::string LineModeKeys(const CommandKeys& commands);

}  // namespace murivane::wall
