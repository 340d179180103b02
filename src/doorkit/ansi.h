// Escape sequences sent to ANSI callers, built as bytes.
//
// The door drives the caller's terminal with a small, fixed set of
// sequences: a colour change (SGR, below), an absolute cursor move
// (ESC [<row>;<column>H), a full clear (ESC [2J ESC [H) and a clear to the
// end of the row (ESC [K). Numbers are decimal without padding. The PC
// colour numbers (0 black .. 15 white) map onto the ANSI colour codes by the
// tables below; the bright half shares the codes of the dark half and is
// carried by the bold attribute.
//
// A colour change names only what differs from the attribute the terminal
// has: ESC [<parts>m with, in this order, 5 when blinking starts, 1 when
// bold starts, the background code and the foreground code when they
// change; nothing at all when nothing does. Bold and blinking can only be
// switched off by a reset, so a change that ends either is the full form
// ESC [0;5;1;<back>;<fore>m (5 and 1 only when still blinking or bright),
// which is also sent while the terminal's attribute is not known. The codes
// used are those every ANSI terminal knows (0, 1, 5, 30-37, 40-47); colours
// after a reset are always named, never left to the terminal's defaults.
#pragma once

#include <optional>
#include <string>

namespace murivane::doorkit::ansi {

// What an ANSI terminal draws new characters with.
struct Attribute {
  bool blink = false;
  bool bold = false;
  int backCode = 40;
  int foreCode = 37;
  bool operator==(const Attribute&) const = default;
};

// The shortest sequence that takes a terminal from `from` (none: not known)
// to `to`; empty when they are the same.
std::string AttributeChange(const std::optional<Attribute>& from,
                            const Attribute& to);

// ANSI foreground code (30..37) of PC colour c (0..15).
int ForeCode(int c);
// ANSI background code (40..47) of PC colour c (only c mod 8 counts).
int BackCode(int c);
// The PC colour 0..7 whose foreground code is `code`, or -1.
int ColourOfForeCode(int code);
// The PC colour 0..7 whose background code is `code`, or -1.
int ColourOfBackCode(int code);

// The full form, from a reset.
std::string ColourSequence(bool blink, bool bold, int backCode, int foreCode);
std::string CursorSequence(int row, int column);
inline constexpr const char* kClearScreen = "\x1b[2J\x1b[H";
inline constexpr const char* kClearToEnd = "\x1b[K";

}  // namespace murivane::doorkit::ansi
