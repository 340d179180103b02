#include "doorkit/multitasker.h"

#include <array>

#include "doorkit/door_session.h"

namespace murivane::doorkit {

void DetectMultitasker(DoorSession& session) { session.MultitaskerKind = 0; }

std::string MultitaskerText(int kind) {
  // Kind 0 is the system the door runs on; 1..4 the DOS multitaskers.
  static constexpr std::array<const char*, 5> kTexts = {
      "Linux", "  DV ", " Win ", " OS2 ", " WNt "};
  if (kind >= 1 && kind <= 4) return kTexts[static_cast<std::size_t>(kind)];
  return kTexts[0];
}

}  // namespace murivane::doorkit
