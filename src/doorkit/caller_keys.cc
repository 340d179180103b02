#include "doorkit/caller_keys.h"

#include <array>
#include <string_view>

#include "doorkit/scan_codes.h"

namespace murivane::doorkit {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kBs = 8;
constexpr std::uint8_t kDel = 0x7F;

struct KeyByte {
  char byte;
  std::uint8_t scan;
};

// The last byte of ESC [ ... and ESC O ... keys (ANSI, VT100/VT220, xterm).
constexpr std::array<KeyByte, 11> kFinals{{
    {'A', scan::kUp},
    {'B', scan::kDown},
    {'C', scan::kRight},
    {'D', scan::kLeft},
    {'H', scan::kHome},
    {'F', scan::kEnd},
    {'P', scan::kF1},
    {'Q', scan::kF2},
    {'R', scan::kF3},
    {'S', scan::kF4},
    {'Z', scan::kShiftTab},
}};
// Only after ESC [: an ANSI terminal's End; after ESC O: rxvt's Ctrl
// arrows.
constexpr std::array<KeyByte, 1> kCsiOnlyFinals{{{'K', scan::kEnd}}};
constexpr std::array<KeyByte, 4> kSs3OnlyFinals{{
    {'d', scan::kCtrlLeft},
    {'c', scan::kCtrlRight},
    {'a', scan::kUp},
    {'b', scan::kDown},
}};
// The Linux console's F1..F5: ESC [ [ A..E.
constexpr std::array<KeyByte, 5> kConsoleFinals{{
    {'A', scan::kF1},
    {'B', scan::kF2},
    {'C', scan::kF3},
    {'D', scan::kF4},
    {'E', scan::kF5},
}};

struct NumberedKey {
  int number;
  std::uint8_t scan;
};

// ESC [ n ~ (VT220, xterm; rxvt ends the same keys with ^ for Ctrl and $
// for Shift).
constexpr std::array<NumberedKey, 20> kNumberedKeys{{
    {1, scan::kHome},     {2, scan::kIns},      {3, scan::kDel},
    {4, scan::kEnd},      {5, scan::kPgUp},     {6, scan::kPgDn},
    {7, scan::kHome},     {8, scan::kEnd},      {11, scan::kF1},
    {12, scan::kF2},      {13, scan::kF3},      {14, scan::kF4},
    {15, scan::kF5},      {17, scan::kF6},      {18, scan::kF7},
    {19, scan::kF8},      {20, scan::kF9},      {21, scan::kF10},
    {23, scan::kUnknown}, {24, scan::kUnknown},
}};

// The PC's Ctrl forms of the keys that have one; with Ctrl the others are
// taken as the plain key, and so is every key with Shift or Alt.
struct CtrlForm {
  std::uint8_t plain;
  std::uint8_t withCtrl;
};
constexpr std::array<CtrlForm, 6> kCtrlForms{{
    {scan::kLeft, scan::kCtrlLeft},
    {scan::kRight, scan::kCtrlRight},
    {scan::kHome, scan::kCtrlHome},
    {scan::kEnd, scan::kCtrlEnd},
    {scan::kPgUp, scan::kCtrlPgUp},
    {scan::kPgDn, scan::kCtrlPgDn},
}};

template <std::size_t N>
bool Find(const std::array<KeyByte, N>& table, char byte, std::uint8_t& scan) {
  for (const KeyByte& k : table)
    if (k.byte == byte) {
      scan = k.scan;
      return true;
    }
  return false;
}

bool IsParameter(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The numbers of a sequence's parameters ("1;5"); an empty one counts as 1,
// anything but digits makes none.
struct Parameters {
  int values[2] = {1, 1};
  int count = 0;
  bool valid = true;
};

Parameters ParametersOf(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  int value = 0;
  bool digits = false;
  auto finish = [&] {
    if (p.count < 2) p.values[p.count] = digits ? value : 1;
    ++p.count;
    value = 0;
    digits = false;
  };
  for (char c : text) {
    if (c == ';') {
      finish();
    } else if (c >= '0' && c <= '9' && value < 1000) {
      value = value * 10 + (c - '0');
      digits = true;
    } else {
      p.valid = false;
    }
  }
  finish();
  if (p.count > 2) p.valid = false;
  return p;
}

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4 (and Meta 8).
bool WithCtrl(int modifier) {
  return modifier >= 2 && modifier <= 16 && ((modifier - 1) & 4) != 0;
}

std::uint8_t Modified(std::uint8_t scan, bool ctrl) {
  if (ctrl)
    for (const CtrlForm& f : kCtrlForms)
      if (f.plain == scan) return f.withCtrl;
  return scan;
}

// The key of a whole sequence (ESC, then the introducer, then the rest).
// Well-formed sequences that name no key of the PC become kUnknown, so that
// screens refuse them whole.
std::uint8_t KeyOfSequence(std::string_view held) {
  const char introducer = held[1];
  const char final = held.back();
  std::string_view middle = held.substr(2, held.size() - 3);
  std::uint8_t scan = scan::kUnknown;
  if (introducer == '[' && middle == "[") {
    Find(kConsoleFinals, final, scan);
    return scan;
  }
  const Parameters p = ParametersOf(middle);
  if (!p.valid) return scan::kUnknown;
  if (final == '~' || final == '^' || final == '$') {
    if (introducer != '[' || p.count == 0) return scan::kUnknown;
    for (const NumberedKey& k : kNumberedKeys)
      if (k.number == p.values[0]) scan = k.scan;
    const bool ctrl = final == '^' || (final == '~' && WithCtrl(p.values[1]));
    return Modified(scan, ctrl);
  }
  // A letter key's modifier is its second parameter (ESC [ 1;5 C), or the
  // only one in older forms (ESC [ 5 C, ESC O 5 C).
  const int modifier = p.count == 2 ? p.values[1] : p.values[0];
  if ((p.count == 2 && p.values[0] != 1) || modifier < 1 || modifier > 16)
    return scan::kUnknown;
  const bool found = Find(kFinals, final, scan) ||
                     (introducer == '[' ? Find(kCsiOnlyFinals, final, scan)
                                        : Find(kSs3OnlyFinals, final, scan));
  if (!found) return scan::kUnknown;
  return Modified(scan, WithCtrl(modifier));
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
  ready_.push_back(Key::Char(byte == kDel ? kBs : byte));
  afterCr_ = byte == kCr;
}

void CallerKeyDecoder::FeedHeld(std::uint8_t byte, std::int64_t nowMs) {
  bool goesOn = false;
  if (held_.size() == 1)
    goesOn = byte == '[' || byte == 'O';
  else if (held_ == "\x1b[" && byte == '[')
    goesOn = true;  // the Linux console's function keys
  else if (held_ != "\x1b[[")
    goesOn = IsParameter(byte);
  const bool ends = !goesOn && held_.size() >= 2 &&
                    (IsFinal(byte) || (byte == '$' && held_[1] == '['));
  if (!ends && !goesOn) {
    // ESC and an ordinary key, or a control or high byte, which cannot be
    // part of a key sequence: what was held is characters.
    ReleaseHeld();
    Feed(byte, nowMs);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  if (ends) {
    ready_.push_back(Key::Scan(KeyOfSequence(held_)));
    held_.clear();
  } else if (held_.size() >= kLongestSequence) {
    ReleaseHeld();
  }
}

void CallerKeyDecoder::ReleaseHeld() {
  for (char c : held_)
    ready_.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  held_.clear();
}

bool CallerKeyDecoder::HasKey(std::int64_t nowMs) {
  if (!ready_.empty()) return true;
  if (!held_.empty() && nowMs - heldSince_ >= kEscapeWaitMs) ReleaseHeld();
  return !ready_.empty();
}

Key CallerKeyDecoder::TakeKey() {
  Key key = ready_.front();
  ready_.pop_front();
  return key;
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
