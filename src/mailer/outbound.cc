#include "mailer/outbound.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "mailer/archive.h"
#include "mailer/bso.h"
#include "mailer/config_setup.h"
#include "mailer/fido_address.h"
#include "mailer/netmail.h"
#include "mailer/packet_name.h"
#include "mailer/work_files.h"
#include "store/file_names.h"
#include "store/transaction.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

// Outfiles/TEMP.ZIP (store::names::kPackedQueue).
constexpr std::string_view kArchiveName = store::names::kPackedQueueName;
constexpr int kErrorPauseTenths = 25;
constexpr int kNameTries = 1000;

// A packet name not yet taken in Outfiles: a packet of an earlier run that
// waits there to be sent is never overwritten.
std::optional<std::string> FreePacketName(const fs::path& outfiles,
                                          const Destination& dest,
                                          const HandlerConfig& config,
                                          base::Clock& clock) {
  std::string name =
      MakePacketName(dest.address, clock.Now(), config.packetExtension);
  for (int i = 0; i < kNameTries; ++i) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(outfiles / name, ec))) return name;
    name = NextPacketName(name, 1);
  }
  return std::nullopt;
}

class PacketSender {
 public:
  PacketSender(const HandlerConfig& config, Console& console,
               const fs::path& outfiles)
      : config_(config), console_(console), outfiles_(outfiles) {}

  void Send(const Destination& dest);

 private:
  // Announces the packet; false when the destination was refused.
  bool Announce(const Destination& dest, const FidoAddress& to,
                const FidoAddress& own, const std::string& packet);

  const HandlerConfig& config_;
  Console& console_;
  fs::path outfiles_;
};

void PacketSender::Send(const Destination& dest) {
  console_.ShowLine("Sending Data Files to " + dest.address);
  std::optional<FidoAddress> to = SplitAddress(dest.address);
  std::optional<FidoAddress> own = SplitAddress(config_.ownAddress);
  if (!to || !own) {
    ShowErrorLine(console_, "  ERROR:  Address " +
                                (to ? config_.ownAddress : dest.address) +
                                " is not zone:net/node, not sent.");
    return;
  }
  std::optional<std::string> name =
      FreePacketName(outfiles_, dest, config_, console_.clock());
  if (!name) {
    ShowErrorLine(console_, "  ERROR:  No free packet name in Outfiles.");
    return;
  }
  std::string packet = (outfiles_ / *name).string();
  std::error_code ec;
  fs::copy_file(outfiles_ / kArchiveName, packet,
                fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // A packet cut short by a full disk must not be sent; the archive stays
    // for the next OUT.
    ::unlink(packet.c_str());
    ShowErrorLine(console_, "  ERROR:  " + packet +
                                " cannot be written: " + ec.message());
    throw base::RunTimeError(base::IoResultFromErrno(ec.value()),
                             "cannot write " + packet);
  }
  if (!fs::exists(packet, ec)) {
    console_.ShowLine(packet + " doesn't exist!");
    return;
  }
  // A packet no mailer will send is not left behind.
  if (!Announce(dest, *to, *own, packet)) ::unlink(packet.c_str());
}

bool PacketSender::Announce(const Destination& dest, const FidoAddress& to,
                            const FidoAddress& own, const std::string& packet) {
  if (config_.mailer == MailerKind::kBinkd) {
    fs::path flow = FlowFilePath(config_.netmailPath, to, own.zone,
                                 FlavourOf(dest.hold, dest.crash));
    if (QueueInFlowFile(flow, packet, console_.clock()) == QueueResult::kBusy) {
      ShowErrorLine(console_, "  ERROR:  " + BusyFlagPath(flow).string() +
                                  " stays busy, not sent.");
      return false;
    }
    return true;
  }
  // A subject cut short would name a file that is not there.
  if (AttachSubject(config_.mailer, packet).size() > kMaxSubjectLength) {
    ShowErrorLine(console_, "  ERROR:  " + packet +
                                " is too long a path for a netmail subject, "
                                "not sent.");
    return false;
  }
  AttachRequest request;
  request.kind = config_.mailer;
  request.packetPath = packet;
  request.destinationText = dest.address;
  request.destination = to;
  request.ownAddressText = config_.ownAddress;
  request.ownAddress = own;
  request.hold = dest.hold;
  request.crash = dest.crash;
  WriteNextMessage(config_.netmailPath,
                   BuildAttachMessage(request, console_.clock().Now()));
  return true;
}

}  // namespace

// The queue and the archive made of it change in one transaction: after a
// crash either the queue is still there, or the archive is, complete.
bool PackOutfiles(const HandlerConfig& config, Console& console,
                  store::DataDir& dir) {
  fs::path outfiles = WorkDirectory(config.homeDir, store::names::kOutfiles);
  const std::string folder = outfiles.filename().string() + "/";
  store::Transaction t(dir, {.write = store::Bit(store::kQueue)});
  std::vector<PackEntry> entries;
  for (const std::string& name :
       ListDataFiles(outfiles, config.packetExtension)) {
    store::OpenResult file =
        dir.OpenShared(folder + name, 1, store::OpenKind::kOpen);
    if (file.result != base::kIoOk) continue;  // gone meanwhile
    struct stat st {};
    ::fstat(file.file.file().fd(), &st);
    entries.push_back({name, file.file.ReadAllBytes(), st.st_mtime});
  }
  if (entries.empty()) return false;
  const std::string archive = folder + std::string(kArchiveName);
  t.Begin({}, {archive});
  if (int r = WriteZip(t.RewriteAt(archive), entries); r != 0) {
    ShowErrorLine(console, "  ERROR:  Errorcode:= " + std::to_string(r));
    throw base::RunTimeError(
        base::IoResultFromErrno(r),
        "cannot write " + (outfiles / kArchiveName).string());
  }
  for (const PackEntry& e : entries) t.EraseAtCommit(folder + e.name);
  t.Commit();
  return true;
}

namespace {

// Sends the archive to every destination, then erases it. An archive that
// is still there was packed by a run that did not get it all out.
void SendArchive(const HandlerConfig& config, Console& console,
                 const fs::path& outfiles,
                 const std::vector<std::string>& route) {
  PacketSender sender(config, console, outfiles);
  for (const std::string& line : route)
    if (std::optional<Destination> dest = ParseRouteLine(line))
      sender.Send(*dest);
  fs::path archive = outfiles / kArchiveName;
  if (::unlink(archive.c_str()) != 0 && errno != ENOENT)
    store::IoFailure(base::IoResultFromErrno(errno), archive);
}

}  // namespace

void ProcessOutbound(const HandlerConfig& config, Console& console,
                     store::DataDir& dir) {
  fs::path outfiles = WorkDirectory(config.homeDir, store::names::kOutfiles);
  // A packing killed half-way is finished or undone first.
  { store::WallLock recover(dir, {.write = store::Bit(store::kQueue)}); }
  std::error_code ec;
  const bool packed = fs::exists(outfiles / kArchiveName, ec);
  const bool queued = !ListDataFiles(outfiles, config.packetExtension).empty();
  if (!packed && !queued) {
    console.ShowLine("No Outbound Mail Found.");
    return;
  }
  std::optional<std::vector<std::string>> route = ReadRouteFile(config.homeDir);
  if (!route) {
    ShowErrorLine(console, "  ERROR:  ROUTE.CFG Does NOT exist!");
    console.PauseTenths(kErrorPauseTenths);
    return;
  }
  console.ClearScreen();
  if (packed) SendArchive(config, console, outfiles, *route);
  if (queued && PackOutfiles(config, console, dir))
    SendArchive(config, console, outfiles, *route);
}

}  // namespace murivane::mailer
