#include "doorkit/caller_keys.h"

#include <array>
#include <string_view>

#include "doorkit/scan_codes.h"

namespace murivane::doorkit {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 13;

struct Sequence {
  std::string_view bytes;  // after the ESC
  std::uint8_t scan;
};

// Sequences of the usual ANSI, VT100/VT220, xterm and rxvt keyboards.
constexpr std::array<Sequence, 43> kSequences = {{
    {"[A", scan::kUp},           {"[B", scan::kDown},
    {"[C", scan::kRight},        {"[D", scan::kLeft},
    {"[H", scan::kHome},         {"[F", scan::kEnd},
    {"[K", scan::kEnd},          {"OA", scan::kUp},
    {"OB", scan::kDown},         {"OC", scan::kRight},
    {"OD", scan::kLeft},         {"OH", scan::kHome},
    {"OF", scan::kEnd},          {"OP", scan::kF1},
    {"OQ", scan::kF2},           {"OR", scan::kF3},
    {"OS", scan::kF4},           {"[1~", scan::kHome},
    {"[2~", scan::kIns},         {"[3~", scan::kDel},
    {"[4~", scan::kEnd},         {"[5~", scan::kPgUp},
    {"[6~", scan::kPgDn},        {"[7~", scan::kHome},
    {"[8~", scan::kEnd},         {"[11~", scan::kF1},
    {"[12~", scan::kF2},         {"[13~", scan::kF3},
    {"[14~", scan::kF4},         {"[15~", scan::kF5},
    {"[17~", scan::kF6},         {"[18~", scan::kF7},
    {"[19~", scan::kF8},         {"[20~", scan::kF9},
    {"[21~", scan::kF10},        {"[1;5D", scan::kCtrlLeft},
    {"[1;5C", scan::kCtrlRight}, {"[1;5H", scan::kCtrlHome},
    {"[1;5F", scan::kCtrlEnd},   {"[5;5~", scan::kCtrlPgUp},
    {"[6;5~", scan::kCtrlPgDn},  {"Od", scan::kCtrlLeft},
    {"Oc", scan::kCtrlRight},
}};

// A CSI sequence ends with a byte 0x40..0x7E; an SS3 one after one byte.
bool Complete(std::string_view held) {
  if (held.size() < 2) return false;
  if (held[1] == 'O') return held.size() >= 3;
  if (held.size() < 3) return false;
  auto last = static_cast<unsigned char>(held.back());
  return last >= 0x40 && last <= 0x7E;
}

}  // namespace

void CallerKeyDecoder::Feed(std::uint8_t byte, std::int64_t nowMs) {
  if (afterCr_) {
    afterCr_ = false;
    if (held_.empty() && (byte == 10 || byte == 0)) return;
  }
  if (!held_.empty()) {
    heldSince_ = nowMs;
    FeedHeld(byte, nowMs);
    return;
  }
  if (byte == kEsc) {
    held_.push_back(static_cast<char>(byte));
    heldSince_ = nowMs;
    return;
  }
  ready_.push_back(byte);
  afterCr_ = byte == kCr;
}

void CallerKeyDecoder::FeedHeld(std::uint8_t byte, std::int64_t nowMs) {
  bool introducer = byte == '[' || byte == 'O';
  if (held_.size() == 1 && !introducer) {
    // ESC and an ordinary key: both are characters.
    ReleaseHeld();
    Feed(byte, nowMs);
    return;
  }
  if (held_.size() >= 2 && (byte < 0x20 || byte >= 0x7F)) {
    // A control or high byte cannot be part of a key sequence.
    ReleaseHeld();
    Feed(byte, nowMs);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  if (Complete(held_)) {
    if (!FinishSequence()) ReleaseHeld();
  } else if (held_.size() >= kLongestSequence) {
    ReleaseHeld();
  }
}

bool CallerKeyDecoder::FinishSequence() {
  std::string_view body = std::string_view(held_).substr(1);
  for (const auto& s : kSequences) {
    if (s.bytes != body) continue;
    held_.clear();
    ready_.push_back(0);
    ready_.push_back(s.scan);
    return true;
  }
  return false;
}

void CallerKeyDecoder::ReleaseHeld() {
  for (char c : held_) ready_.push_back(static_cast<std::uint8_t>(c));
  held_.clear();
}

bool CallerKeyDecoder::HasKey(std::int64_t nowMs) {
  if (!ready_.empty()) return true;
  if (!held_.empty() && nowMs - heldSince_ >= kEscapeWaitMs) ReleaseHeld();
  return !ready_.empty();
}

std::uint8_t CallerKeyDecoder::TakeKey() {
  std::uint8_t b = ready_.front();
  ready_.pop_front();
  return b;
}

std::optional<std::int64_t> CallerKeyDecoder::deadline() const {
  if (held_.empty()) return std::nullopt;
  return heldSince_ + kEscapeWaitMs;
}

void CallerKeyDecoder::Clear() {
  held_.clear();
  ready_.clear();
  afterCr_ = false;
}

}  // namespace murivane::doorkit
