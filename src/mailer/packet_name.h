// Packet names: "MR" and six digits, then "." and the packet extension, made
// from the destination's address and the time of day so that packets sent
// at different moments or to different BBSs get different names.
//
//   A = the destination without ':', '/' and '.', cut to 16 characters
//   T = hour, minute, second and hundredth as decimal texts without leading
//       zeros, joined and cut to 16 characters (13:05:09.27 gives 135927)
//   S = the decimal text of NumberOf(T) + NumberOf(A), then "0"
//   N = S, or when S has 9 or more characters the 8 that end just before
//       its last one; padded with leading zeros to 8
//   the name is N with its first two characters replaced by "MR"
// Example: 1:234/56 at 13:05:09.27 gives MR593830.MRV.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"

namespace murivane::mailer {

std::string MakePacketName(std::string_view destination,
                           const base::LocalTime& now,
                           std::string_view extension);

// The name with its six digits taken as a number and raised by `step`
// (wrapping within six digits): another name for the same packet when the
// first is taken.
std::string NextPacketName(std::string_view name, int step);

}  // namespace murivane::mailer
