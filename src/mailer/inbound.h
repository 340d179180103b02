// murlink IN: the packets the mailer received are unpacked into Infiles one
// by one and merged into the wall; a merged packet is erased, one that
// cannot be unpacked stays in the inbound for the next IN.
#pragma once

#include "mailer/console.h"
#include "mailer/handler_config.h"
#include "store/wall_data.h"

namespace murivane::mailer {

struct InboundState {
  bool postMerged = false;  // some packet gave the wall a post
  int lastAuthor = 0;
};

// True when there was at least one packet.
bool ProcessInbound(const HandlerConfig& config, Console& console,
                    store::WallData& wall, InboundState& state);

// The whole IN command: load the wall data, process the packets, and when
// a post was merged compact the post files and write the data back.
void RunInbound(const HandlerConfig& config, Console& console,
                store::DataDir& dir);

}  // namespace murivane::mailer
