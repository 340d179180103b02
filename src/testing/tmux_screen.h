// A terminal emulator the tests can read: a private tmux server (its socket
// in a scratch directory) running one command in an 80 x 25 window. Keys
// go in with send-keys; the screen comes out with capture-pane, as plain
// text or with its colour sequences.
#pragma once

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace murivane::testing {

class TmuxScreen {
 public:
  // `command` is a shell command line.
  explicit TmuxScreen(const std::string& command);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // The window's rows, as text.
  std::vector<std::string> Screen();
  // The window with the escape sequences of its colours (capture-pane -e).
  std::string ColouredScreen();
  // Keys in tmux's names ("F8", "C-Left", "q").
  void Keys(const std::string& keys);
  // Waits (at most a few seconds) until the screen shows `text`.
  bool WaitFor(const std::string& text);
  // The terminal device of the window, for a program that draws on it
  // without running in it.
  std::string Device();

 private:
  TempDir dir_;
  std::string tmux_;
};

}  // namespace murivane::testing
