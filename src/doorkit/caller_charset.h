// The caller's character set. The door's texts are CP437. A caller whose
// terminal speaks UTF-8 (-UTF8, or MURIV_CHARSET=UTF8) gets every character
// as the UTF-8 form of its PC glyph (box drawing, blocks, accented letters,
// arrows), so that the screen looks as on a CP437 terminal; the terminal
// controls (base/terminal_text.h) and ASCII pass unchanged, so the kit's
// sequences stay as they are.
//
// What he types comes back as CP437: a character is one to four bytes,
// which may arrive in separate reads. ASCII (the control and editing keys
// included) passes unchanged; a character whose CP437 form is 0x80 or above
// becomes that byte (é, C3 A9, is 0x82). Anything else is refused: a
// character CP437 does not have, one whose CP437 form is a control-range
// picture (a CP437 terminal cannot type those either), and malformed UTF-8
// (a stray continuation byte, a lead byte cut short, an overlong form, a
// surrogate, a value above U+10FFFF).
//
// The decoder is pure: it is fed bytes and asked for what they made.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace murivane::doorkit {

// The bytes a UTF-8 terminal gets for CP437 byte `c`.
std::string_view Utf8ForCaller(std::uint8_t c);

class Utf8KeyDecoder {
 public:
  void Feed(std::uint8_t byte);
  // Something can be taken: a key, or a refused character.
  bool HasOutput() const { return !out_.empty(); }
  // The next key as CP437; none for a refused character.
  std::optional<std::uint8_t> Take();
  // Part of a character is held, waiting for the rest.
  bool holding() const { return needed_ > 0; }
  void Clear();

 private:
  void Start(std::uint8_t byte);
  void Finish();

  std::deque<std::optional<std::uint8_t>> out_;
  char32_t code_ = 0;
  int needed_ = 0;           // continuation bytes still to come
  std::uint8_t low_ = 0x80;  // range of the next continuation byte
  std::uint8_t high_ = 0xBF;
};

}  // namespace murivane::doorkit
