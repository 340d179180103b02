// Keys, and the watch over idle time, the time allowance and the carrier
// that runs while the door waits for them.
#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include "base/exit.h"
#include "base/io_result.h"
#include "doorkit/day_time.h"
#include "doorkit/door_kit.h"
#include "doorkit/key_choice.h"
#include "doorkit/multitasker.h"
#include "doorkit/scan_codes.h"

namespace murivane::doorkit {

std::int32_t DoorKit::SecondOfDay() {
  base::LocalTime t = clock_.Now();
  if (startDay_ < 0) return t.secondOfDay;
  return SecondsSinceDayStart(t, startDay_);
}

void DoorKit::StartSessionClock() {
  base::LocalTime t = clock_.Now();
  startDay_ = DayNumber(t.year, t.month, t.day);
  s_.sessionStart = t.secondOfDay;
}

void DoorKit::LostCarrier() { base::EndProgram(kExitCarrier); }

bool DoorKit::CarrierPresent() {
  // The BBS's hang-up ends a session at the console too: its sysop has
  // gone as surely as a caller.
  if (hangup_ && hangup_->arrived()) return false;
  if (s_.localMode) return true;
  return line_ && line_->CarrierPresent();
}

void DoorKit::PurgeOutput() {
  if (line_) line_->PurgeOutput();
  // The colour changes thrown away may or may not have reached the
  // terminal.
  s_.callerAttribute.reset();
}

void DoorKit::PurgeInput() {
  if (line_) line_->PurgeInput();
  utf8Keys_.Clear();
  decoder_.Clear();
}

void DoorKit::DrainOutput(int timeoutMs) {
  if (!line_) return;
  std::int64_t end = Millis(clock_.Now()) + timeoutMs;
  line_->Pump();
  while (line_->outputPending() && line_->CarrierPresent()) {
    std::int64_t left = end - Millis(clock_.Now());
    if (left <= 0) return;
    std::vector<pollfd> fds;
    line_->AddPollFds(fds);
    waiter_.Wait(fds, static_cast<int>(left));
    line_->Pump();
  }
}

void DoorKit::ClockCheck(std::int32_t now) {
  if (now != s_.lastShownSecond) ShowTimeLeft(now);
  if (s_.sessionStart + s_.timeLimit - 60 < now && !s_.timeWarned)
    WarnTimeLimit();
  if (s_.sessionStart + s_.timeLimit <= now && !s_.timeExpired) ExpireTime();
}

void DoorKit::ExpireTime() {
  s_.timeExpired = true;
  ClearScreen();
  ShowLine("Time Limit Expired");
  base::EndProgram(kExitTimeLimit);
}

bool DoorKit::LocalKeyPressed() { return keyboard_ && keyboard_->KeyPressed(); }

void DoorKit::LocalSideGone() {
  view_ = nullptr;
  keyboard_ = nullptr;
  // At the console the sysop is the caller: his terminal gone is a lost
  // carrier. A caller's session goes on without the sysop's view.
  if (s_.localMode) LostCarrier();
}

void DoorKit::CloseLocalView(const std::vector<std::string>& lines) {
  if (view_) view_->Close(lines);
  view_ = nullptr;
  keyboard_ = nullptr;
}

void DoorKit::ServeLocalKeys() {
  // In a remote call the local keyboard only ever gives F8 and F10.
  if (s_.inChat || !LocalKeyPressed()) return;
  std::uint8_t key = keyboard_->ReadKey();
  if (key != 0 || !keyboard_->KeyPressed()) return;
  std::uint8_t code = keyboard_->ReadKey();
  if (code == scan::kF8) base::EndProgram(kExitSysopKill);
  if (code == scan::kF10) {
    s_.inChat = true;
    try {
      SysopChat();
    } catch (...) {
      s_.inChat = false;
      throw;
    }
    s_.inChat = false;
  }
}

void DoorKit::DecodeCallerBytes(std::int64_t nowMs) {
  while (!decoder_.HasKey(nowMs) && !line_->rx().empty()) {
    std::uint8_t byte = line_->rx().Pop();
    if (!s_.utf8) {
      decoder_.Feed(byte, nowMs);
      continue;
    }
    utf8Keys_.Feed(byte);
    while (utf8Keys_.HasOutput()) {
      if (std::optional<std::uint8_t> key = utf8Keys_.Take())
        decoder_.Feed(*key, nowMs);
      else
        Beep();  // no CP437 form: refused like any key that is not taken
    }
  }
}

bool DoorKit::CallerKeyReady() {
  if (!line_) return false;
  line_->Pump();
  std::int64_t now = Millis(clock_.Now());
  DecodeCallerBytes(now);
  return decoder_.HasKey(now);
}

bool DoorKit::KeyWaiting() {
  if (line_ && Remote()) line_->Pump();
  if (!CarrierPresent()) LostCarrier();
  if (s_.localMode) return LocalKeyPressed();
  bool ready = CallerKeyReady();
  ServeLocalKeys();
  return ready;
}

void DoorKit::WaitForSomething(int timeoutMs) {
  if (view_) view_->Paint(screen_);
  std::vector<pollfd> fds;
  if (line_ && Remote()) line_->AddPollFds(fds);
  std::optional<std::size_t> keyboardSlot;
  if (keyboard_ && keyboard_->fd() >= 0) {
    keyboardSlot = fds.size();
    fds.push_back({keyboard_->fd(), POLLIN, 0});
  }
  if (hangup_ && hangup_->fd() >= 0) fds.push_back({hangup_->fd(), POLLIN, 0});
  auto limit = [&timeoutMs](std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = static_cast<int>(ms);
  };
  if (auto due = decoder_.deadline()) limit(*due - Millis(clock_.Now()));
  if (line_ && Remote() && line_->carrierPollMs() >= 0)
    limit(line_->carrierPollMs());
  if (fds.empty() && timeoutMs < 0)
    throw base::RunTimeError(base::kIoGeneralFailure,
                             "waiting for a key with nothing to read from");
  waiter_.Wait(fds, timeoutMs);
  // A terminal that has hung up stays ready for ever: without this every
  // wait would return at once.
  if (keyboardSlot && keyboard_ &&
      (fds[*keyboardSlot].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
      keyboard_->Gone())
    LocalSideGone();
}

int DoorKit::MillisUntil(std::int32_t second) const {
  base::LocalTime t = clock_.Now();
  std::int32_t now =
      startDay_ < 0 ? t.secondOfDay : SecondsSinceDayStart(t, startDay_);
  std::int64_t ms =
      static_cast<std::int64_t>(second - now) * 1000 - t.hundredths * 10;
  return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 86'400'000));
}

// The local keyboard gives an extended key as a zero and its scan code
// together.
Key DoorKit::ReadLocalKey() {
  std::uint8_t c = keyboard_->ReadKey();
  if (c == 0 && keyboard_->KeyPressed()) return Key::Scan(keyboard_->ReadKey());
  return Key::Char(c);
}

Key DoorKit::ReadChar() {
  // KeyWaiting watches the carrier (and at the console the hang-up) on
  // every pass.
  while (!KeyWaiting()) {
    ReleaseSlice();
    WaitForSomething(-1);
  }
  if (s_.localMode) return ReadLocalKey();
  return decoder_.TakeKey();
}

Key DoorKit::GetKey() {
  waitStart_ = SecondOfDay();
  lastSecond_ = waitStart_;
  for (;;) {
    std::int32_t now = SecondOfDay();
    if (now != s_.lastShownSecond) ShowTimeLeft(now);
    bool newSecond = now > lastSecond_;
    if (newSecond) lastSecond_ = now;
    if (newSecond && waitStart_ + s_.idleLimit - 20 < now) Beep();
    if (waitStart_ + s_.idleLimit <= now) base::EndProgram(kExitIdle);
    ClockCheck(now);
    ReleaseSlice();
    if (KeyWaiting()) return ReadChar();

    // Sleep until the next thing is due: the next beep or the idle limit,
    // the time warning or the end of the allowance, and with a local view
    // the next second for the status line's clock.
    std::int32_t due = waitStart_ + s_.idleLimit;
    due = std::min(due, std::max(now + 1, waitStart_ + s_.idleLimit - 19));
    if (!s_.timeWarned)
      due =
          std::min(due, std::max(now + 1, s_.sessionStart + s_.timeLimit - 59));
    if (!s_.timeExpired)
      due = std::min(due, std::max(now + 1, s_.sessionStart + s_.timeLimit));
    if (view_) due = std::min(due, now + 1);
    WaitForSomething(MillisUntil(due));
  }
}

std::uint8_t DoorKit::GetKeyFrom(std::string_view allowed, bool upcase) {
  return ChooseKey(allowed, upcase, {}).code;
}

Key DoorKit::GetKeyOrExtended(std::string_view allowed, bool upcase,
                              std::string_view scans) {
  return ChooseKey(allowed, upcase, scans);
}

Key DoorKit::ChooseKey(std::string_view allowed, bool upcase,
                       std::string_view scans) {
  for (;;) {
    Key key = GetKey();
    const bool taken = key.extended ? scans.find(static_cast<char>(key.code)) !=
                                          std::string_view::npos
                                    : Allowed(key.code, allowed, upcase);
    if (taken) return key;
    Beep();
  }
}

void DoorKit::FlushInput() {
  if (Remote()) PurgeInput();
  while (KeyWaiting()) GetKey();
}

void DoorKit::PauseTenths(int tenths) {
  tenths = std::min(tenths, 3276);
  std::int64_t target = Millis(clock_.Now()) + std::int64_t{tenths} * 100;
  for (;;) {
    std::int64_t left = target - Millis(clock_.Now());
    if (left <= 0) return;
    // Nothing is watched; queued output keeps going out.
    if (view_) view_->Paint(screen_);
    std::vector<pollfd> fds;
    if (line_ && Remote()) {
      line_->Pump();
      if (line_->outputPending()) line_->AddPollFds(fds);
      std::erase_if(fds, [](const pollfd& p) { return !(p.events & POLLOUT); });
      for (auto& p : fds) p.events = POLLOUT;
    }
    ReleaseSlice();
    waiter_.Wait(fds, static_cast<int>(left));
  }
}

}  // namespace murivane::doorkit
