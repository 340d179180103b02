// A program's local console (base/console.h) on the kit's console forms:
// keys through the kit's keyboard and type-ahead buffer (single keys on a
// terminal, which goes into raw mode once input is wanted), output on
// standard output in UTF-8, with colours and clearing only when it is a
// terminal. murlink talks to the sysop through it.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "base/console.h"
#include "doorkit/local_forms.h"
#include "doorkit/waiter.h"

namespace murivane::doorkit {

class KitConsole final : public base::Console {
 public:
  KitConsole(base::Clock& clock, int inFd, std::ostream& out, bool terminal);

  void ClearScreen() override;
  void SetColours(int fore, int back) override;
  void Show(std::string_view text) override;
  void Beep() override;
  std::optional<std::string> ReadLine() override;

 protected:
  std::optional<char> ReadKey() override;

 private:
  // The next key; none once the input has ended.
  std::optional<std::uint8_t> NextKey();
  LocalForms& Forms();

  int inFd_;
  bool keysAreLines_;  // piped input: a key is the first character of a line
  std::ostream& out_;
  bool terminal_;
  PollWaiter waiter_;
  std::unique_ptr<StreamKeyboard> keyboard_;
  std::unique_ptr<LocalForms> forms_;
};

}  // namespace murivane::doorkit
