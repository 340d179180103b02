// Colour bytes resolved to the colours the ANSI bulletin gives each
// character, for outputs that state every colour instead of changing it.
//
// A colour byte other than KeepColour (0xFF) sets the foreground (its low
// four bits) and the background (the next three; the top bit, blinking on a
// PC, is dropped as the bulletin's sequences drop it). KeepColour, and
// characters beyond the end of the colour string, go on in the colour in
// effect: across rows, posts and footers, as on the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murivane::exporter {

struct Colour {
  int fore = 7;
  int back = 0;
  bool operator==(const Colour&) const = default;
};

// Characters (CP437, as stored) of one colour.
struct ColourRun {
  Colour colour;
  std::string text;
  bool operator==(const ColourRun&) const = default;
};

using ColourRuns = std::vector<ColourRun>;

class ColourTracker {
 public:
  // The colour of one byte, given the colour in effect.
  static Colour Resolve(unsigned char byte, Colour current);

  // Adds `text` with its colour bytes to `runs`, extending the last run while
  // the colour stays the same.
  void Add(std::string_view text, std::string_view colours, ColourRuns& runs);

  Colour current() const { return current_; }

 private:
  Colour current_;  // as after the bulletin's reset: light grey on black
};

}  // namespace murivane::exporter
