#include "mailer/inbound.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "mailer/archive.h"
#include "mailer/config_setup.h"
#include "mailer/handler_data.h"
#include "mailer/merge.h"
#include "mailer/route_config.h"
#include "mailer/work_files.h"
#include "store/file_names.h"
#include "store/transaction.h"
#include "store/wall_data.h"
#include "store/wall_lock.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

constexpr int kErrorPauseTenths = 25;
// Packets merged in one transaction: few enough that the doors waiting for
// the wall's files meanwhile are not kept long.
constexpr std::size_t kBatchPackets = 32;

bool IsHub(const HandlerConfig& config) {
  // Without ROUTE.CFG this BBS sends nowhere, so it is no hub.
  std::optional<std::vector<std::string>> route = ReadRouteFile(config.homeDir);
  return route && CountDestinations(*route);
}

struct Unpacked {
  fs::path packet;
  PacketFiles files;
};

// Puts a packet whose files did not line up beside, as NAME.bad (or
// NAME.bad.1, ...), where no IN takes it again and the sysop finds it; its
// new name, or none when it could not be renamed (it is then merged again,
// its whole posts as duplicates, and told again, by the next IN).
std::optional<fs::path> KeepAside(const fs::path& packet) {
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = packet;
    aside += n == 0 ? ".bad" : ".bad." + std::to_string(n);
    if (::link(packet.c_str(), aside.c_str()) == 0) {
      ::unlink(packet.c_str());
      return aside;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

class Inbound {
 public:
  Inbound(const HandlerConfig& config, Console& console, store::DataDir& dir,
          Failures& failures)
      : config_(config),
        console_(console),
        failures_(failures),
        dir_(dir),
        wall_(dir),
        infiles_(WorkDirectory(config.homeDir, store::names::kInfiles)),
        isHub_(IsHub(config)) {}

  void Run();

 private:
  std::optional<PacketFiles> Unpack(const fs::path& packet);
  // False when the wall is full and the run stops.
  bool MergeBatch(const std::vector<Unpacked>& batch);

  const HandlerConfig& config_;
  Console& console_;
  Failures& failures_;
  store::DataDir& dir_;
  store::WallData wall_;
  // The posts on the wall, made once for the run's batches.
  PostIndex index_;
  fs::path infiles_;
  bool isHub_;  // ROUTE.CFG is read once a run, not under the wall's locks
  bool postMerged_ = false;
};

// The packet's files as read from Infiles, which is emptied again; none
// when the packet cannot be unpacked.
std::optional<PacketFiles> Inbound::Unpack(const fs::path& packet) {
  // Leftovers of an interrupted run must not join this packet.
  DeleteDataFiles(infiles_);
  UnpackResult unpacked = UnpackPacket(packet, infiles_, kPacketFiles);
  if (unpacked.code == kUnpackWriteFailed) {
    DeleteDataFiles(infiles_);
    throw base::RunTimeError(
        base::kIoDiskWrite,
        packet.filename().string() +
            " cannot be unpacked into Infiles: " + unpacked.reason);
  }
  if (unpacked.code != kUnpackOk) {
    ShowErrorLine(console_,
                  "  ERROR:  Errorcode:= " + std::to_string(unpacked.code));
    console_.ShowLine("   " + packet.filename().string() + ": " +
                      unpacked.reason);
    failures_.Log(kExitPacketKept,
                  packet.string() + " cannot be unpacked (error " +
                      std::to_string(unpacked.code) + ": " + unpacked.reason +
                      "); it stays in the inbound for the next IN.");
    console_.PauseTenths(kErrorPauseTenths);
    return std::nullopt;
  }
  PacketFiles files = ReadPacketFiles(dir_);
  DeleteDataFiles(infiles_);
  return files;
}

bool Inbound::MergeBatch(const std::vector<Unpacked>& batch) {
  store::Transaction t(dir_, kMergeLock);
  BeginMerge(t, index_);
  WallMerge merge(t, wall_, console_, index_);
  bool full = false;
  std::vector<fs::path> corrupt;
  for (const Unpacked& u : batch) {
    MergeState state;
    state.isHub = isHub_;
    MergeOutcome outcome = merge.Merge(u.files, state);
    postMerged_ = postMerged_ || state.postMerged;
    if (outcome == MergeOutcome::kWallFull) {
      failures_.Add(kExitPacketKept, "The wall is full; " + u.packet.string() +
                                         " is kept for the next IN.");
      full = true;
      break;
    }
    if (state.corrupt)
      corrupt.push_back(u.packet);
    else
      t.EraseAtCommit(u.packet);
  }
  merge.Commit();
  // Set aside once what was whole of them is merged.
  for (const fs::path& packet : corrupt) {
    std::optional<fs::path> aside = KeepAside(packet);
    failures_.Log(kExitPacketKept,
                  packet.string() +
                      ": DATA FILES CORRUPTED; what was whole is merged, the "
                      "packet is kept as " +
                      (aside ? aside->string() : packet.string()) + ".");
  }
  return !full;
}

void Inbound::Run() {
  // A run killed after its last commit may have packets still to erase:
  // that is done before the inbound is looked at.
  { store::WallLock recover(dir_, kMergeLock); }
  std::vector<fs::path> packets =
      FindPackets(config_.inboundPath, config_.packetExtension);
  if (packets.empty()) {
    console_.ShowLine("No Inbound Mail Found.");
    return;
  }
  LoadHandlerData(wall_);
  for (std::size_t next = 0; next < packets.size();) {
    std::vector<Unpacked> batch;
    while (next < packets.size() && batch.size() < kBatchPackets) {
      const fs::path& packet = packets[next++];
      if (std::optional<PacketFiles> files = Unpack(packet))
        batch.push_back({packet, std::move(*files)});
    }
    if (!batch.empty() && !MergeBatch(batch)) break;
  }
  if (!postMerged_) return;
  wall_.CompactPosts();
  SaveHandlerData(wall_);
}

}  // namespace

void RunInbound(const HandlerConfig& config, Console& console,
                store::DataDir& dir, Failures& failures) {
  Inbound(config, console, dir, failures).Run();
}

}  // namespace murivane::mailer
