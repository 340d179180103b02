// murlink IN: the packets the mailer received are unpacked into Infiles one
// by one and merged into the wall.
//
// Packets are merged in batches, each batch one transaction
// (store/transaction.h) whose commit also erases its packets: a run killed
// anywhere, or stopped by a full disk, leaves every packet that is not
// merged whole in the inbound, and the next IN merges each of them exactly
// once. One that cannot be written into Infiles (the disk is full) ends the
// run with a run-time error.
//
// A packet that could not be merged whole is kept and told as a failure
// (kExitPacketKept): one that cannot be unpacked stays in the inbound and
// is tried again by the next IN; one the wall is too full for stays for the
// next IN; one whose files do not line up, or that held nothing usable,
// gives what was whole and is kept beside as NAME.bad, which no IN takes
// again.
#pragma once

#include "mailer/console.h"
#include "mailer/handler_config.h"
#include "store/shared_file.h"

namespace murivane::mailer {

// The exit code of a run in which a packet could not be merged whole.
inline constexpr int kExitPacketKept = 40;

// The whole IN command: process the packets, and when a post was merged
// compact the post files and write the settings of a new installation.
void RunInbound(const HandlerConfig& config, Console& console,
                store::DataDir& dir, Failures& failures);

}  // namespace murivane::mailer
