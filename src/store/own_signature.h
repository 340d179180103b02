// This BBS's own name in Sig.Dat and in the queue for other BBSs.
//
// Sig.Dat holds one BbsSignature (74 bytes) per known BBS, this one
// included; a record is found by its address. Outfiles/SIG.DAT queues
// signatures for murlink OUT to send.
#pragma once

#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

// Puts `own` into Sig.Dat in place of every record with its address, or
// behind the others when there is none, and gives back the file's new
// contents. The file is read again while it is held, so that what other
// nodes wrote since the session began stays.
std::vector<BbsSignature> StoreOwnSignature(DataDir& dir,
                                            const BbsSignature& own);

// Appends `own` to Outfiles/SIG.DAT, to be sent with the next packets.
void QueueOwnSignature(DataDir& dir, const BbsSignature& own);

}  // namespace murivane::store
