// Steps of a call to the real door, for tests that drive it through
// anything with Expect(text) (true once the text has been received) and
// Send(keys): a socket caller, a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace murivane::wall::testing {

// Past the opening screen and the first page to the main menu.
template <class Caller>
void ToTheMenu(Caller& caller) {
  ASSERT_TRUE(caller.Expect("Press Any Key."));
  caller.Send("x");
  ASSERT_TRUE(caller.Expect("Press any Key"));
  caller.Send("\x1b");
  ASSERT_TRUE(caller.Expect("uit Murivane"));
}

// From the main menu: W, the graffiti's `keys` (ending it), not
// anonymous, up to the question whether to save it.
template <class Caller>
void WriteUpToSave(Caller& caller, const std::string& keys) {
  caller.Send("w");
  ASSERT_TRUE(caller.Expect("line(s)."));
  caller.Send(keys);
  ASSERT_TRUE(caller.Expect("Anonymously(y/N)? "));
  caller.Send("n");
  ASSERT_TRUE(caller.Expect("Save this grafitti(Y/n)? "));
}

}  // namespace murivane::wall::testing
