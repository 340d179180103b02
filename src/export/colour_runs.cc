#include "export/colour_runs.h"

#include "store/records.h"

namespace murivane::exporter {

Colour ColourTracker::Resolve(unsigned char byte, Colour current) {
  if (byte == store::kKeepColour) return current;
  return {byte & 15, (byte >> 4) & 7};
}

void ColourTracker::Add(std::string_view text, std::string_view colours,
                        ColourRuns& runs) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i < colours.size())
      current_ = Resolve(static_cast<unsigned char>(colours[i]), current_);
    if (runs.empty() || runs.back().colour != current_)
      runs.push_back({current_, {}});
    runs.back().text += text[i];
  }
}

}  // namespace murivane::exporter
