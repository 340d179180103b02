// Escape sequences sent to ANSI callers, built as bytes.
//
// The door drives the caller's terminal with a small, fixed set of
// sequences: a colour change that always starts from a reset
// (ESC [0;5;1;<back>;<fore>m, the 5 and 1 only when blinking or bright), an
// absolute cursor move (ESC [<row>;<column>H), a full clear (ESC [2J ESC [H)
// and a clear to the end of the row (ESC [K). Numbers are decimal without
// padding. The PC colour numbers (0 black .. 15 white) map onto the ANSI
// colour codes by the tables below; the bright half shares the codes of the
// dark half and is carried by the bold attribute.
#pragma once

#include <string>

namespace murivane::doorkit::ansi {

// ANSI foreground code (30..37) of PC colour c (0..15).
int ForeCode(int c);
// ANSI background code (40..47) of PC colour c (only c mod 8 counts).
int BackCode(int c);
// The PC colour 0..7 whose foreground code is `code`, or -1.
int ColourOfForeCode(int code);
// The PC colour 0..7 whose background code is `code`, or -1.
int ColourOfBackCode(int code);

std::string ColourSequence(bool blink, bool bold, int backCode, int foreCode);
std::string CursorSequence(int row, int column);
inline constexpr const char* kClearScreen = "\x1b[2J\x1b[H";
inline constexpr const char* kClearToEnd = "\x1b[K";

}  // namespace murivane::doorkit::ansi
