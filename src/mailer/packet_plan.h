// What a destination gets of the packed queue, TEMP.ZIP.
//
// A hub passes on what it merges, but not back towards where it came from:
// a destination is not given the posts and signatures that came in its own
// packets (Outfiles/SENDERS.DAT, mailer/senders.h), nor, when it is not a
// point, the posts written there (whose origin is its zone:net/node); it
// holds them already. Every other wall still gets every post, whatever the
// topology: a wall is left out only for posts it has (or refused).
//
// When nothing is left out and the archive holds no SENDERS.DAT, the
// destination gets TEMP.ZIP as it is. When the queue's files do not line
// up, nothing is left out either: every post still goes, as before.
#pragma once

#include <span>
#include <vector>

#include "mailer/archive.h"
#include "mailer/fido_address.h"

namespace murivane::mailer {

// The names of TEMP.ZIP's files as OUT reads them.
inline constexpr std::string_view kPackedNames[] = {
    "USERS.DAT", "Msgs.dat",    "MSGTXT.DAT", "DUPE.DAT",
    "SIG.DAT",   "SENDERS.DAT", "SENDER.DAT"};

struct PacketPlan {
  enum Kind {
    kWhole,    // TEMP.ZIP as it is
    kPart,     // `entries`, packed anew
    kNothing,  // nothing is left for the destination: no packet
  };
  Kind kind = kWhole;
  std::vector<PackEntry> entries;
};

// `packed`: TEMP.ZIP's files under the names of kPackedNames.
PacketPlan PlanPacket(std::span<const PackEntry> packed,
                      const FidoAddress& destination);

}  // namespace murivane::mailer
