// murlink OUT: the data files the door queued in Outfiles are packed into
// one ZIP archive (TEMP.ZIP), which is copied once per destination of
// ROUTE.CFG under a fresh packet name and announced to the mailer: as a
// file-attach netmail message (*.MSG) in the netmail directory, or for the
// BINKD kind as a line in the destination's flow file in the BinkleyStyle
// outbound.
//
// The queued files are held (deny-all) from reading until they are
// removed, so that a post the door queues meanwhile waits and lands in the
// next packet instead of being removed unsent. They are removed only when
// the archive was made.
#pragma once

#include "mailer/console.h"
#include "mailer/handler_config.h"
#include "mailer/route_config.h"
#include "store/shared_file.h"

namespace murivane::mailer {

void ProcessOutbound(const HandlerConfig& config, Console& console,
                     store::DataDir& dir);

// Packs the data files of Outfiles into Outfiles/`archiveName` and removes
// them. On failure shows the error line and keeps them; returns success.
bool PackOutfiles(const HandlerConfig& config, Console& console,
                  store::DataDir& dir, std::string_view archiveName);

}  // namespace murivane::mailer
