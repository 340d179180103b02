#include "export/colour_runs.h"

#include "store/records.h"

namespace murivane::exporter {

Colour ColourTracker::Resolve(unsigned char byte, Colour current) {
  if (byte == store::kKeepColour) return current;
  return {byte & 15, (byte >> 4) & 7};
}

void ColourTracker::Add(std::string_view text, std::string_view colours,
                        ColourRuns& runs) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    Colour next = current_;
    if (i < text.size() && i < colours.size())
      next = Resolve(static_cast<unsigned char>(colours[i]), current_);
    if (i < text.size() && next == current_) continue;
    // The characters start..i go in the colour in effect so far.
    if (i > start) {
      if (runs.empty() || runs.back().colour != current_)
        runs.push_back({current_, {}});
      runs.back().text.append(text.substr(start, i - start));
    }
    current_ = next;
    start = i;
  }
}

}  // namespace murivane::exporter
