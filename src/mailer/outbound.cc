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

// Why a destination did not get its packet this time; the archive then
// stays for the next OUT, and the run ends with the code.
struct NotSent {
  int code;
  std::string why;
};

class PacketSender {
 public:
  PacketSender(const HandlerConfig& config, Console& console,
               const fs::path& outfiles)
      : config_(config), console_(console), outfiles_(outfiles) {}

  // None once the destination's packet and its announcement are on the
  // disk, and for a destination that can never have one (a bad address,
  // told on the console); otherwise why it did not get its packet now.
  std::optional<NotSent> Send(const Destination& dest);

 private:
  std::optional<NotSent> Announce(const Destination& dest,
                                  const FidoAddress& to, const FidoAddress& own,
                                  const std::string& packet);

  const HandlerConfig& config_;
  Console& console_;
  fs::path outfiles_;
};

// The packet is copied and flushed, with its directory entry, before the
// mailer is told of it, and the announcement is flushed before the archive
// goes: whatever moment the power goes, the posts are in the archive or in
// a whole packet the mailer knows of.
std::optional<NotSent> PacketSender::Send(const Destination& dest) {
  console_.ShowLine("Sending Data Files to " + dest.address);
  std::optional<FidoAddress> to = SplitAddress(dest.address);
  std::optional<FidoAddress> own = SplitAddress(config_.ownAddress);
  if (!to || !own) {
    ShowErrorLine(console_, "  ERROR:  Address " +
                                (to ? config_.ownAddress : dest.address) +
                                " is not zone:net/node, not sent.");
    return std::nullopt;
  }
  std::optional<std::string> name =
      FreePacketName(outfiles_, dest, config_, console_.clock());
  if (!name) {
    ShowErrorLine(console_, "  ERROR:  No free packet name in Outfiles.");
    return NotSent{base::kIoAccessDenied,
                   "no free packet name in " + outfiles_.string()};
  }
  std::string packet = (outfiles_ / *name).string();
  if (int r = base::CopyToNewFile(outfiles_ / kArchiveName, packet);
      r != base::kIoOk) {
    // A packet cut short by a full disk must not be sent; the archive stays
    // for the next OUT.
    ShowErrorLine(console_, "  ERROR:  " + packet + " cannot be written.");
    throw base::RunTimeError(r, "cannot write " + packet);
  }
  std::optional<NotSent> refused = Announce(dest, *to, *own, packet);
  // A packet no mailer will send is not left behind.
  if (refused) ::unlink(packet.c_str());
  return refused;
}

std::optional<NotSent> PacketSender::Announce(const Destination& dest,
                                              const FidoAddress& to,
                                              const FidoAddress& own,
                                              const std::string& packet) {
  if (config_.mailer == MailerKind::kBinkd) {
    fs::path flow = FlowFilePath(config_.netmailPath, to, own.zone,
                                 FlavourOf(dest.hold, dest.crash));
    if (QueueInFlowFile(flow, packet, console_.clock()) == QueueResult::kBusy) {
      ShowErrorLine(console_, "  ERROR:  " + BusyFlagPath(flow).string() +
                                  " stays busy, not sent.");
      return NotSent{base::kIoAccessDenied,
                     BusyFlagPath(flow).string() + " stayed busy"};
    }
    return std::nullopt;
  }
  // A subject cut short would name a file that is not there.
  if (AttachSubject(config_.mailer, packet).size() > kMaxSubjectLength) {
    ShowErrorLine(console_, "  ERROR:  " + packet +
                                " is too long a path for a netmail subject, "
                                "not sent.");
    return NotSent{kExitNoConfig,
                   packet + " is too long a path for a netmail subject"};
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
  return std::nullopt;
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
       ListDataFiles(outfiles)) {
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
// is still there was packed by a run that did not get it all out. When a
// destination could not be given its packet, the archive stays for the
// next OUT (which sends it to every destination again; the others take its
// posts as duplicates) and the run ends with the reason.
void SendArchive(const HandlerConfig& config, Console& console,
                 const fs::path& outfiles,
                 const std::vector<std::string>& route) {
  PacketSender sender(config, console, outfiles);
  std::optional<NotSent> failed;
  for (const std::string& line : route)
    if (std::optional<Destination> dest = ParseRouteLine(line))
      if (std::optional<NotSent> notSent = sender.Send(*dest)) failed = notSent;
  fs::path archive = outfiles / kArchiveName;
  if (failed) {
    ShowErrorLine(console, "  ERROR:  " + archive.string() +
                               " is kept for the next OUT.");
    throw base::ProgramExit(failed->code, failed->why + "; the posts wait in " +
                                              archive.string() +
                                              " for the next OUT");
  }
  if (::unlink(archive.c_str()) != 0 && errno != ENOENT)
    store::IoFailure(base::IoResultFromErrno(errno), archive);
}

}  // namespace

void ProcessOutbound(const HandlerConfig& config, Console& console,
                     store::DataDir& dir) {
  fs::path outfiles = WorkDirectory(config.homeDir, store::names::kOutfiles);
  // Nothing is packed for a mailer that could not be told of the packet.
  if (std::optional<std::string> packet =
          PacketPathTooLong(config.mailer, outfiles, config.packetExtension)) {
    ShowErrorLine(console, "  ERROR:  " + *packet +
                               " is too long a path for a netmail subject "
                               "(71 characters); nothing was sent.");
    throw base::ProgramExit(
        kExitNoConfig,
        "packet paths such as " + *packet +
            " are too long for a netmail subject; move the door directory "
            "to a shorter path. The queue is kept.");
  }
  // A packing killed half-way is finished or undone first.
  { store::WallLock recover(dir, {.write = store::Bit(store::kQueue)}); }
  std::error_code ec;
  const bool packed = fs::exists(outfiles / kArchiveName, ec);
  const bool queued = !ListDataFiles(outfiles).empty();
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
