#include "mailer/inbound.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "mailer/archive.h"
#include "mailer/config_setup.h"
#include "mailer/handler_data.h"
#include "mailer/merge.h"
#include "mailer/route_config.h"
#include "mailer/work_files.h"
#include "store/file_names.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

// The data files a packet may hold, as they are written into Infiles.
constexpr std::array<std::string_view, 5> kPacketFiles = {
    "MsgTxt.Dat", "Msgs.Dat", "Users.Dat", "Dupe.Dat", "SIG.DAT"};

constexpr int kErrorPauseTenths = 25;

bool IsHub(const HandlerConfig& config) {
  // Without ROUTE.CFG this BBS sends nowhere, so it is no hub.
  std::optional<std::vector<std::string>> route = ReadRouteFile(config.homeDir);
  return route && CountDestinations(*route);
}

void Erase(const fs::path& path) {
  if (::unlink(path.c_str()) != 0)
    throw base::RunTimeError(base::IoResultFromErrno(errno),
                             "cannot erase " + path.string());
}

}  // namespace

bool ProcessInbound(const HandlerConfig& config, Console& console,
                    store::WallData& wall, InboundState& state) {
  std::vector<fs::path> packets =
      FindPackets(config.inboundPath, config.packetExtension);
  if (packets.empty()) {
    console.ShowLine("No Inbound Mail Found.");
    return false;
  }
  fs::path infiles = WorkDirectory(config.homeDir, store::names::kInfiles);
  for (const fs::path& packet : packets) {
    // Leftovers of an interrupted run must not join this packet.
    DeleteDataFiles(infiles, config.packetExtension);
    UnpackResult unpacked = UnpackPacket(packet, infiles, kPacketFiles);
    if (unpacked.code != kUnpackOk) {
      ShowErrorLine(console,
                    "  ERROR:  Errorcode:= " + std::to_string(unpacked.code));
      console.ShowLine("   " + packet.filename().string() + ": " +
                       unpacked.reason);
      console.PauseTenths(kErrorPauseTenths);
      continue;
    }
    MergeState merge;
    merge.isHub = IsHub(config);
    MergeOutcome outcome = MergeInbound(wall, console, merge);
    state.postMerged = state.postMerged || merge.postMerged;
    if (merge.lastAuthor != 0) state.lastAuthor = merge.lastAuthor;
    DeleteDataFiles(infiles, config.packetExtension);
    if (outcome == MergeOutcome::kWallFull) {
      ShowErrorLine(console, "  ERROR:  The wall is full; " +
                                 packet.filename().string() +
                                 " is kept for the next IN.");
      break;
    }
    Erase(packet);
  }
  return true;
}

void RunInbound(const HandlerConfig& config, Console& console,
                store::DataDir& dir) {
  store::WallData wall(dir);
  LoadHandlerData(wall);
  InboundState state;
  if (!ProcessInbound(config, console, wall, state) || !state.postMerged)
    return;
  {
    store::DenyAllScope denyAll(dir);
    wall.CompactPosts();
  }
  SaveHandlerData(wall, state.lastAuthor);
}

}  // namespace murivane::mailer
