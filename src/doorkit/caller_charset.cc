#include "doorkit/caller_charset.h"

#include <array>
#include <string>

#include "base/cp437.h"
#include "base/terminal_text.h"

namespace murivane::doorkit {

std::string_view Utf8ForCaller(std::uint8_t c) {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (unsigned b = 0; b < 256; ++b) {
      auto byte = static_cast<std::uint8_t>(b);
      if (byte < 0x80 && (byte >= 0x20 || base::IsTerminalControl(byte)))
        t[b] = std::string(1, static_cast<char>(byte));
      else
        base::AppendUtf8(t[b], base::Cp437ToUnicode(byte));
    }
    return t;
  }();
  return table[c];
}

void Utf8KeyDecoder::Feed(std::uint8_t byte) {
  if (needed_ == 0) {
    Start(byte);
    return;
  }
  if (byte < low_ || byte > high_) {
    // The character was cut short; the byte starts something new.
    out_.push_back(std::nullopt);
    needed_ = 0;
    Start(byte);
    return;
  }
  code_ = (code_ << 6) | (byte & 0x3F);
  low_ = 0x80;
  high_ = 0xBF;
  if (--needed_ == 0) Finish();
}

void Utf8KeyDecoder::Start(std::uint8_t byte) {
  // The first continuation byte's range rules out overlong forms,
  // surrogates and values above U+10FFFF.
  low_ = 0x80;
  high_ = 0xBF;
  if (byte < 0x80) {
    out_.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    code_ = byte & 0x1F;
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_ = byte & 0x0F;
    needed_ = 2;
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_ = byte & 0x07;
    needed_ = 3;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) high_ = 0x8F;
  } else {
    out_.push_back(std::nullopt);
  }
}

void Utf8KeyDecoder::Finish() {
  std::optional<std::uint8_t> cp437 = base::UnicodeToCp437(code_);
  if (cp437 && *cp437 >= 0x80)
    out_.push_back(*cp437);
  else
    out_.push_back(std::nullopt);
}

std::optional<std::uint8_t> Utf8KeyDecoder::Take() {
  std::optional<std::uint8_t> key = out_.front();
  out_.pop_front();
  return key;
}

void Utf8KeyDecoder::Clear() {
  out_.clear();
  needed_ = 0;
}

}  // namespace murivane::doorkit
