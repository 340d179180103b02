// Merging one unpacked packet (the data files in Infiles) into the wall.
//
// The packet holds another BBS's queued copies: post k is record k of
// Users.Dat (its author), of Msgs.Dat (its header) and of Dupe.Dat (its
// fingerprint), and the next lastLine - firstLine + 1 records of
// MsgTxt.Dat (the lines of the posts follow one another). SIG.DAT holds BBS
// signatures. Any file may be missing.
//
// Signatures replace local ones of the same address when their name,
// colours or date differ (never one without an address) and are added when
// new. A post whose fingerprint is in the local Dupe.Dat is skipped; one
// whose author is Read Only or Twit here is refused; unknown authors are
// added as Normal users. Accepted posts keep their date and origin, go
// through the bad-word filter and get their fingerprint recorded. A hub
// queues every new post and every new or changed signature in Outfiles.
//
// The packet is untrusted. Text that reaches callers' terminals (post
// lines, signatures, BBS names) has its terminal control bytes blanked. A
// post with a line count outside 1..20, or records cut short, ends the
// merge of the packet there: the rest cannot be lined up. Fingerprints are
// compared through a hash set, whatever the size of Dupe.Dat. When the wall
// cannot take a post because record numbers would pass 32767, the merge
// stops and the packet is kept for a later IN (its merged posts are then
// known by their fingerprints).
#pragma once

#include <span>
#include <string>

#include "mailer/console.h"
#include "store/records.h"
#include "store/wall_data.h"

namespace murivane::mailer {

struct MergeState {
  bool isHub = false;
  bool postMerged = false;  // this packet gave the wall a post
  int lastAuthor = 0;       // user number of the last author looked up
};

enum class MergeOutcome {
  kMerged,    // the packet is done with
  kWallFull,  // the wall could not take all of it: keep the packet
};

MergeOutcome MergeInbound(store::WallData& wall, Console& console,
                          MergeState& state);

// Blanks the bytes that terminals act on (NUL, BEL, BS, TAB, LF, VT, FF,
// CR, ESC, DEL); the picture characters the wall offers stay.
void MakeHarmless(std::string& text);

}  // namespace murivane::mailer
