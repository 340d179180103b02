// The BinkleyStyle outbound (BSO) that binkd reads, for the BINKD kind.
//
// Each destination has a flow file listing the files to send, one path per
// line; "^" in front of a path tells the mailer to delete the file once it
// is sent. The flow file's name is the node's net and node as four hex
// digits each, and its extension the flavour: .flo normal, .clo crash,
// .hlo hold (sent only when the other side calls).
//   outbound/00ea0038.flo             1:234/56 in our own zone
//   outbound.002/00fa000a.clo         2:250/10, zone 2 not our own (3 hex
//                                     digits; a sibling of the outbound)
//   outbound/00fa000a.pnt/00000003.flo   point 3 of 250/10
// While a flow file is changed, the node's busy flag (the same name with
// .bsy, created exclusively) is held; the mailer leaves a busy node alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "mailer/fido_address.h"

namespace murivane::mailer {

enum class Flavour { kNormal, kCrash, kHold };

// The flavour for a destination's options; hold wins when both are given,
// as a node that is to call us must not be called.
Flavour FlavourOf(bool hold, bool crash);

// The flow file for `destination` below the outbound directory `outbound`
// (with or without its trailing '/') when our zone is `ownZone`.
std::filesystem::path FlowFilePath(std::string_view outbound,
                                   const FidoAddress& destination, int ownZone,
                                   Flavour flavour);

// The folders of the outbound `outbound` that hold flow files and busy
// flags: itself, its siblings for other zones (its name, "." and three hex
// digits) and the point folders (eight hex digits, ".pnt") in each.
std::vector<std::filesystem::path> OutboundFolders(std::string_view outbound);

// The busy flag beside a flow file.
std::filesystem::path BusyFlagPath(const std::filesystem::path& flowFile);

// Holds a node's busy flag; removes it when destroyed.
class BusyFlag {
 public:
  // Creates the flag exclusively; none when it is there already (or cannot
  // be made). A flag its process left behind when it was killed or lost its
  // power is taken for gone: one naming a process that is not running, or
  // older than twelve hours. Of the processes that find such a flag at once
  // exactly one takes it over.
  static std::optional<BusyFlag> TryCreate(const std::filesystem::path& path);
  BusyFlag(BusyFlag&& other) noexcept;
  BusyFlag& operator=(BusyFlag&& other) noexcept;
  BusyFlag(const BusyFlag&) = delete;
  ~BusyFlag();

 private:
  explicit BusyFlag(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Whether the flow file lists the file at `path` (with any of the prefixes
// "^", "#" and "~", or none).
bool FlowFileLists(const std::filesystem::path& flowFile,
                   std::string_view path);

enum class QueueResult { kQueued, kBusy };

// Appends "^" + packetPath to the destination's flow file while holding its
// busy flag. A flag held elsewhere is tried again 20 times, half a second
// apart; then the destination is left out (kBusy). A failed write is a
// run-time error.
QueueResult QueueInFlowFile(const std::filesystem::path& flowFile,
                            std::string_view packetPath, base::Clock& clock);

}  // namespace murivane::mailer
