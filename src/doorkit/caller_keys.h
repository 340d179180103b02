// Decodes the bytes a caller's terminal sends into the keys the door reads.
//
// Terminals send cursor and editing keys as escape sequences: ESC [ A..D,
// ESC [ H / F / K, ESC [ n ~, ESC O A..D / H / F / P..S, with a modifier as
// ESC [ 1;5 C (xterm), ESC [ 5 C, ESC O 5 C, ESC [ 5 ^ (rxvt), and the Linux
// console's ESC [ [ A..E. Each becomes one extended key with the local
// keyboard's scan code; with Ctrl, the PC's Ctrl form where it has one, and
// otherwise, as with Shift and Alt, the plain key. Any other well-formed
// sequence is one key too, scan::kUnknown, which no screen takes, so that
// none of its letters is ever read as a key. Each byte of a sequence may
// arrive up to kEscapeWaitMs after the one before it; an ESC that nothing
// follows for that long is a plain ESC, and so is one followed by a byte
// that cannot go on a sequence (the byte follows as a key of its own). Enter
// arrives as CR, CR LF or CR NUL depending on the caller's program and the BBS;
// each is one CR. Backspace arrives as BS or, from most of today's terminals,
// as DEL (0x7F); each is one BS. Every other byte, NUL and 0xFF included, is an
// ordinary character.
//
// The decoder is pure: it is fed bytes with the time they were read and
// asked for keys with the current time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "doorkit/key.h"

namespace murivane::doorkit {

class CallerKeyDecoder {
 public:
  static constexpr std::int64_t kEscapeWaitMs = 150;
  // A sequence longer than this is no key; it is let through as characters.
  // (The longest keys, such as ESC [ 2 1 ; 5 ~, have seven bytes.)
  static constexpr std::size_t kLongestSequence = 8;

  void Feed(std::uint8_t byte, std::int64_t nowMs);
  // True when a key can be taken at `nowMs` (a held ESC whose wait is over
  // is released as characters first).
  bool HasKey(std::int64_t nowMs);
  // The next key; only after HasKey returned true.
  Key TakeKey();
  // While an ESC sequence is held: when its wait ends.
  std::optional<std::int64_t> deadline() const;
  // True while bytes are held or keys are queued.
  bool busy() const { return !held_.empty() || !ready_.empty(); }
  void Clear();

 private:
  void FeedHeld(std::uint8_t byte, std::int64_t nowMs);
  void ReleaseHeld();

  std::string held_;  // an ESC and what followed it so far
  std::int64_t heldSince_ = 0;
  std::deque<Key> ready_;
  bool afterCr_ = false;
};

}  // namespace murivane::doorkit
