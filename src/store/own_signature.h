// This BBS's own name in Sig.Dat and in the queue for other BBSs.
//
// Sig.Dat holds one BbsSignature (74 bytes) per known BBS, this one
// included; a record is found by its address. Outfiles/SIG.DAT queues
// signatures for murlink OUT to send.
#pragma once

#include <vector>

#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

// Puts `own` into Sig.Dat as it is now, in place of every record with its
// address or behind the others when there is none, and queues it to be
// sent with the next packets: both or neither.
void StoreOwnSignature(DataDir& dir, const BbsSignature& own);

// Sig.Dat's records with `own` put in (the rule above).
std::vector<BbsSignature> WithOwnSignature(std::vector<BbsSignature> list,
                                           const BbsSignature& own);

}  // namespace murivane::store
