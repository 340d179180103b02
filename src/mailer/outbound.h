// murlink OUT: the data files the door queued in Outfiles are packed into
// one ZIP archive (TEMP.ZIP), which is copied once per destination of
// ROUTE.CFG under a fresh packet name and announced to the mailer: as a
// file-attach netmail message (*.MSG) in the netmail directory, or for the
// BINKD kind as a line in the destination's flow file in the BinkleyStyle
// outbound.
//
// The queue is held from reading until it is removed, so that a post the
// door queues meanwhile waits and lands in the next packet instead of being
// removed unsent. Packing is one transaction: the queue goes when TEMP.ZIP
// is complete, and TEMP.ZIP goes when every destination was given its
// packet. Each packet is flushed before the mailer is told of it, and the
// announcement before TEMP.ZIP goes.
//
// A destination that could not be given its packet (its address is not
// zone:net/node, its busy flag stayed, no packet name was free) is told as
// a failure, TEMP.ZIP stays, and the next OUT sends it to the destinations
// that did not get it; a packet that was made for a destination and not
// announced is removed (mailer/send_record.h). Nothing is packed when no
// destination could get anything: ROUTE.CFG missing or naming none, an own
// address that is not zone:net/node, packet paths a netmail subject cannot
// hold.
#pragma once

#include "mailer/console.h"
#include "mailer/handler_config.h"
#include "mailer/route_config.h"
#include "store/shared_file.h"

namespace murivane::mailer {

void ProcessOutbound(const HandlerConfig& config, Console& console,
                     store::DataDir& dir, Failures& failures);

// Packs the data files of Outfiles into Outfiles/TEMP.ZIP and removes them;
// false when there were none. An archive that cannot be written is a
// run-time error, and the queue stays.
bool PackOutfiles(const HandlerConfig& config, Console& console,
                  store::DataDir& dir);

}  // namespace murivane::mailer
