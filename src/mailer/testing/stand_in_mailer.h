// A stand-in for binkd between the door directories of a simulated
// network: it carries what each node's BinkleyStyle outbound (mailer/bso.h)
// lists for another node into that node's inbound, as binkd does when the
// two have talked.
//
// For each flow file (.flo, .clo, .hlo) addressed to a node that is up, it
// sends every file listed: "^path" is deleted once sent, "#path" cut to
// nothing, "~path" skipped, a bare path left alone; the flow file then goes.
// A node that has its busy flag (.bsy) is left alone, and so is anything
// addressed to a node that is down: it waits in the outbound. A received
// file whose name is taken in the inbound becomes NAME.1, NAME.2, ..., as
// binkd names it; each arrives whole (written beside and renamed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "mailer/fido_address.h"

namespace murivane::mailer {

struct MailNode {
  FidoAddress address;
  std::filesystem::path outbound;  // binkd's outbound for our own zone
  std::filesystem::path inbound;
  bool up = true;
};

struct Carried {
  int files = 0;
  std::uint64_t bytes = 0;
};

// Carries between the nodes that are up; with `copies` 2 every file
// arrives twice (a session that broke after the transfer and was done
// again).
Carried CarryMail(const std::vector<MailNode>& nodes, int copies = 1);

}  // namespace murivane::mailer
