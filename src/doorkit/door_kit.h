// DoorKit: everything between the door's logic and the caller. Output goes
// to the caller's terminal (ANSI sequences or plain text) and to the local
// cell screen; keys come from the caller's line and the sysop's keyboard;
// every wait watches the idle limit, the time allowance and the carrier,
// and ends the program through base::ProgramExit with an ExitReason when
// one of them runs out.
//
// The kit is single-threaded. It blocks only inside its Waiter, with a
// timeout that ends when the next thing is due.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "doorkit/caller_charset.h"
#include "doorkit/caller_keys.h"
#include "doorkit/cell_screen.h"
#include "doorkit/door_session.h"
#include "doorkit/key.h"
#include "doorkit/line.h"
#include "doorkit/local_side.h"
#include "doorkit/posix_guards.h"
#include "doorkit/waiter.h"

namespace murivane::doorkit {

// A saved part of the local screen with the cursor at the time.
struct RegionEntry {
  Rect corners;
  std::vector<Cell> cells;  // row by row
  int cursorColumn = 1;
  int cursorRow = 1;
};

std::string Spaces(int n);
std::string NumText(std::int32_t n);
// One character as a text, for showing a single key or letter.
inline std::string CharText(std::uint8_t ch) {
  return std::string(1, static_cast<char>(ch));
}

class DoorKit {
 public:
  DoorKit(base::Clock& clock, Waiter& waiter);
  ~DoorKit();
  DoorKit(const DoorKit&) = delete;
  DoorKit& operator=(const DoorKit&) = delete;

  DoorSession& session() { return s_; }
  const DoorSession& session() const { return s_; }
  CellScreen& screen() { return screen_; }
  base::Clock& clock() { return clock_; }

  // The pieces of the outside world; any may be absent.
  void AttachLine(std::unique_ptr<Line> line) {
    line_ = std::move(line);
    s_.callerAttribute.reset();
  }
  Line* line() { return line_.get(); }
  void AttachView(LocalView* view) { view_ = view; }
  void AttachKeyboard(LocalKeyboard* keyboard) { keyboard_ = keyboard; }
  void AttachHangupWatch(const HangupWatch* watch) { hangup_ = watch; }
  // The door is ending: the sysop's view closes with `lines` left on his
  // terminal (LocalView::Close), and his keyboard is no longer read.
  void CloseLocalView(const std::vector<std::string>& lines);

  // Session output.
  void ShowText(std::string_view s);
  void ShowLine(std::string_view s);
  void SendText(std::string_view s);
  void MoveCursor(int column, int row);
  void ClearScreen();
  void ClearToEnd();
  void SetFore(int c);
  void SetBack(int c);
  void SetColours(int fore, int back);
  void SetWindow(int left, int top, int right, int bottom);
  int CursorColumn() const;
  int CursorRow() const;
  void Beep();
  void SaveRegion(int left, int top, int right, int bottom);
  void RestoreRegion();
  void ShowFile(const std::string& name, bool abortable);
  std::size_t regionDepth() const { return regions_.size(); }

  // The line.
  void SendChar(std::uint8_t c);
  bool CarrierPresent();
  void PurgeOutput();
  void PurgeInput();
  // Waits until queued output has gone out (or the line is gone, or
  // `timeoutMs` has passed); the exit path calls it before the line closes.
  void DrainOutput(int timeoutMs);

  // Input and session watch. Keys are whole: a character, or an extended
  // key (a cursor, editing or function key, key.h).
  bool KeyWaiting();
  Key GetKey();
  // A character in `allowed` (any character when it is empty), upper-cased
  // first when `upcase`; every other key, every extended key included, is
  // refused with a beep.
  std::uint8_t GetKeyFrom(std::string_view allowed, bool upcase);
  // The same, and the extended keys whose scan codes are in `scans`, for
  // the screens that give cursor keys a meaning.
  Key GetKeyOrExtended(std::string_view allowed, bool upcase,
                       std::string_view scans);
  Key ReadChar();
  void FlushInput();
  void PauseTenths(int tenths);
  [[noreturn]] void ExpireTime();
  // Seconds since the start of the day the session started.
  std::int32_t SecondOfDay();
  // Starts the session clock: sessionStart and the day it counts from.
  void StartSessionClock();

  // Status line and chat.
  void DrawStatusLine();
  void ShowTimeLeft(std::int32_t now);
  void WarnTimeLimit();
  void SysopChat();

  // Line and number input.
  void InputLine(std::string& s, int maxLength, bool showOld, bool newLineAfter,
                 bool cursorAtEnd);
  std::int32_t InputNumber(std::int32_t low, std::int32_t high,
                           std::int32_t defaultValue);

 private:
  bool Ansi() const { return s_.graphicsMode != kGraphicsAscii; }
  bool Remote() const { return !s_.localMode; }
  // Whether the local screen gets characters / moves, colours and clears.
  bool LocalChars() const { return s_.localMode || s_.localEcho; }
  bool LocalControls() const {
    return s_.localMode || (Ansi() && s_.localEcho);
  }
  void SendRaw(std::string_view bytes);
  void PushToLine(std::uint8_t byte);
  // Moves the caller's bytes from the line into the key decoder.
  void DecodeCallerBytes(std::int64_t nowMs);
  void FlushOutput();
  void WriteLocal(std::string_view s, bool holdLastCell);
  void SendColours();
  // Console window rows 1..25 - statusRows.
  void NarrowConsole();
  bool LastUsableCell(std::size_t length) const;

  // Waiting.
  void ClockCheck(std::int32_t now);
  bool LocalKeyPressed();
  // The sysop's terminal has gone: the view and keyboard are dropped, and a
  // session at the console ends as a lost carrier.
  void LocalSideGone();
  // One whole key from the local keyboard; only after LocalKeyPressed.
  Key ReadLocalKey();
  Key ChooseKey(std::string_view allowed, bool upcase, std::string_view scans);
  void ServeLocalKeys();
  bool CallerKeyReady();
  void WaitForSomething(int timeoutMs);
  int MillisUntil(std::int32_t second) const;
  [[noreturn]] void LostCarrier();
  void RememberScreenState();

  // Painting regions.
  enum class Paint { kSave, kRepaint };
  void PaintRegion(RegionEntry& entry, Paint direction, bool abortable);

  // Line input pieces.
  void AsciiLineInput(std::string& s, int maxLength, bool newLineAfter);

  base::Clock& clock_;
  Waiter& waiter_;
  DoorSession s_;
  CellScreen screen_;
  std::unique_ptr<Line> line_;
  LocalView* view_ = nullptr;
  LocalKeyboard* keyboard_ = nullptr;
  const HangupWatch* hangup_ = nullptr;
  Utf8KeyDecoder utf8Keys_;
  CallerKeyDecoder decoder_;
  std::vector<RegionEntry> regions_;
  std::int64_t startDay_ = -1;
  std::int32_t waitStart_ = 0;
  std::int32_t lastSecond_ = 0;
  // The status line's column for the time left, set where DrawStatusLine
  // puts the time frame (49 in the layouts with a port text).
  int timeColumn_ = 49;

  friend class ChatRunner;
};

}  // namespace murivane::doorkit
