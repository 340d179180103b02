// The mail handler's console on the door kit's console forms: keys through
// the kit's keyboard and type-ahead buffer (single keys on a terminal, which
// goes into raw mode once input is wanted), output on standard output in
// UTF-8, with colours and clearing only when it is a terminal.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "doorkit/local_forms.h"
#include "doorkit/waiter.h"
#include "mailer/console.h"

namespace murivane::programs {

class KitConsole final : public mailer::Console {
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
  doorkit::LocalForms& Forms();

  int inFd_;
  bool keysAreLines_;  // piped input: a key is the first character of a line
  std::ostream& out_;
  bool terminal_;
  doorkit::PollWaiter waiter_;
  std::unique_ptr<doorkit::StreamKeyboard> keyboard_;
  std::unique_ptr<doorkit::LocalForms> forms_;
};

}  // namespace murivane::programs
