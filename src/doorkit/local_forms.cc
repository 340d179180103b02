#include "doorkit/local_forms.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <vector>

#include "base/exit.h"
#include "base/io_result.h"
#include "doorkit/ansi.h"
#include "doorkit/key_choice.h"

namespace murivane::doorkit {

StreamKeyboard::StreamKeyboard(int fd) : fd_(fd), nonBlocking_(fd) {
  if (::isatty(fd)) raw_.emplace(fd);
}

void StreamKeyboard::ReadAvailable() {
  std::array<std::uint8_t, 256> bytes{};
  while (!ended_) {
    ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      keys_.insert(keys_.end(), bytes.begin(), bytes.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
    return;
  }
}

bool StreamKeyboard::KeyPressed() {
  if (keys_.empty()) ReadAvailable();
  return !keys_.empty();
}

std::uint8_t StreamKeyboard::ReadKey() {
  if (!KeyPressed()) return 0;
  std::uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

LocalForms::LocalForms(base::Clock& clock, Waiter& waiter,
                       LocalKeyboard& keyboard, std::ostream& out, bool colours)
    : clock_(clock),
      waiter_(waiter),
      keyboard_(keyboard),
      out_(out),
      colours_(colours) {}

void LocalForms::Tone() { out_ << '\a' << std::flush; }

void LocalForms::TakeKeys() {
  while (keyboard_.KeyPressed()) {
    std::uint8_t k = keyboard_.ReadKey();
    if (buffer_.size() < kTypeAhead)
      buffer_.push_back(k);
    else
      Tone();
  }
}

bool LocalForms::KeyWaiting() {
  TakeKeys();
  return !buffer_.empty();
}

std::uint8_t LocalForms::GetKey() {
  while (!KeyWaiting()) {
    if (keyboard_.fd() < 0)
      throw base::RunTimeError(base::kIoDiskRead,
                               "the keyboard input has ended");
    std::array<pollfd, 1> fds{{{keyboard_.fd(), POLLIN, 0}}};
    waiter_.Wait(fds, -1);
  }
  std::uint8_t k = buffer_.front();
  buffer_.pop_front();
  return k;
}

std::uint8_t LocalForms::GetKeyFrom(std::string_view allowed, bool upcase) {
  return KeyFrom(
      allowed, upcase, [this] { return GetKey(); }, [this] { Tone(); });
}

void LocalForms::PauseTenths(int tenths) {
  if (tenths > 0) clock_.PauseTenths(std::min(tenths, 3276));
}

void LocalForms::SetColours(int fore, int back) {
  if (!colours_) return;
  bool blink = fore >= 128;
  if (blink) fore -= 128;
  out_ << ansi::ColourSequence(blink, fore > 7, ansi::BackCode(back & 7),
                               ansi::ForeCode(fore & 15))
       << std::flush;
}

}  // namespace murivane::doorkit
