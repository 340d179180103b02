// Decodes the bytes a caller's terminal sends into the keys the door reads.
//
// Terminals send cursor and editing keys as escape sequences. The common
// ones (ESC [ A..D, ESC [ H / F / K, ESC [ n ~, ESC O A..D / H / F / P..S,
// with a Ctrl modifier as ESC [ 1;5 C and the like) become the same
// extended keys as the local keyboard: a zero, then the PC scan code. An ESC
// that no sequence follows within kEscapeWaitMs is a plain ESC; a sequence
// the table does not know comes through as the ordinary characters it is
// made of. Enter arrives as CR, CR LF or CR NUL depending on the caller's
// program and the BBS; each is one CR. Every other byte, NUL and 0xFF
// included, is an ordinary character.
//
// The decoder is pure: it is fed bytes with the time they were read and
// asked for keys with the current time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace murivane::doorkit {

class CallerKeyDecoder {
 public:
  static constexpr std::int64_t kEscapeWaitMs = 150;
  // A sequence longer than this is no key; it is let through as characters.
  static constexpr std::size_t kLongestSequence = 8;

  void Feed(std::uint8_t byte, std::int64_t nowMs);
  // True when a key can be taken at `nowMs` (a held ESC whose wait is over
  // is released as characters first).
  bool HasKey(std::int64_t nowMs);
  // The next byte of the key stream; only after HasKey returned true.
  std::uint8_t TakeKey();
  // While an ESC sequence is held: when its wait ends.
  std::optional<std::int64_t> deadline() const;
  // True while bytes are held or keys are queued.
  bool busy() const { return !held_.empty() || !ready_.empty(); }
  void Clear();

 private:
  void FeedHeld(std::uint8_t byte, std::int64_t nowMs);
  void ReleaseHeld();
  bool FinishSequence();

  std::string held_;  // an ESC and what followed it so far
  std::int64_t heldSince_ = 0;
  std::deque<std::uint8_t> ready_;
  bool afterCr_ = false;
};

}  // namespace murivane::doorkit
