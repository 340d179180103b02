#include "mailer/outbound.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>

#include "mailer/archive.h"
#include "mailer/bso.h"
#include "mailer/config_setup.h"
#include "mailer/fido_address.h"
#include "mailer/murlink.h"
#include "mailer/netmail.h"
#include "mailer/packet_name.h"
#include "mailer/packet_plan.h"
#include "mailer/send_record.h"
#include "mailer/senders.h"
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

// Whether the mailer was told of the packet for the destination `address`
// (in a flow file of any flavour: ROUTE.CFG may have changed since).
bool IsAnnounced(const HandlerConfig& config, std::string_view address,
                 const FidoAddress& own, const fs::path& packet) {
  if (config.mailer != MailerKind::kBinkd)
    return AnyMessageWithSubject(config.netmailPath,
                                 AttachSubject(config.mailer, packet.string()));
  std::optional<FidoAddress> to = SplitAddress(address);
  if (!to) return false;
  for (Flavour f : {Flavour::kNormal, Flavour::kCrash, Flavour::kHold})
    if (FlowFileLists(FlowFilePath(config.netmailPath, *to, own.zone, f),
                      packet.string()))
      return true;
  return false;
}

// A packet made for a destination: removed again unless the mailer was told
// of it, so that no packet stays that nothing names.
class MadePacketFile {
 public:
  explicit MadePacketFile(fs::path path) : path_(std::move(path)) {}
  ~MadePacketFile() {
    if (!announced_) ::unlink(path_.c_str());
  }
  MadePacketFile(const MadePacketFile&) = delete;
  MadePacketFile& operator=(const MadePacketFile&) = delete;
  void Announced() { announced_ = true; }

 private:
  fs::path path_;
  bool announced_ = false;
};

class PacketSender {
 public:
  PacketSender(const HandlerConfig& config, Console& console,
               Failures& failures, const fs::path& outfiles,
               const FidoAddress& own, SendRecord& record)
      : config_(config),
        console_(console),
        failures_(failures),
        outfiles_(outfiles),
        own_(own),
        record_(record) {
    // What each destination gets is planned from the archive's files; an
    // archive that cannot be read so (one of an older version that is
    // damaged) goes to every destination as it is.
    if (ReadPacket(outfiles_ / kArchiveName, kPackedNames, packed_).code !=
        kUnpackOk)
      packed_.clear();
  }

  // True once the destination's packet and its announcement are on the
  // disk, or when nothing is left to send it; otherwise the failure was
  // told.
  bool Send(const Destination& dest);

 private:
  bool Announce(const Destination& dest, const FidoAddress& to,
                const std::string& packet);

  const HandlerConfig& config_;
  Console& console_;
  Failures& failures_;
  fs::path outfiles_;
  FidoAddress own_;
  SendRecord& record_;
  std::vector<PackEntry> packed_;
};

// The packet is listed, then copied and flushed with its directory entry,
// before the mailer is told of it, and the announcement is flushed before
// the archive goes: whatever moment the power goes, the posts are in the
// archive or in a whole packet the mailer knows of, and a packet it does
// not know of is listed for the next OUT to remove.
bool PacketSender::Send(const Destination& dest) {
  console_.ShowLine("Sending Data Files to " + dest.address);
  std::optional<FidoAddress> to = SplitAddress(dest.address);
  if (!to) {
    failures_.Add(kExitNoConfig, "Address " + dest.address +
                                     " is not zone:net/node, not sent "
                                     "(ROUTE.CFG).");
    return false;
  }
  PacketPlan plan;
  if (!packed_.empty()) plan = PlanPacket(packed_, *to);
  if (plan.kind == PacketPlan::kNothing) {
    console_.ShowLine("Nothing new for " + dest.address +
                      ": it sent or wrote all of it.");
    return true;
  }
  std::optional<std::string> name =
      FreePacketName(outfiles_, dest, config_, console_.clock());
  if (!name) {
    failures_.Add(base::kIoAccessDenied,
                  "No free packet name in " + outfiles_.string() +
                      ", not sent to " + dest.address + ".");
    return false;
  }
  std::string packet = (outfiles_ / *name).string();
  record_.Add({*name, dest.address});
  int r = plan.kind == PacketPlan::kWhole
              ? base::CopyToNewFile(outfiles_ / kArchiveName, packet)
              : WriteNewZip(packet, plan.entries);
  if (plan.kind == PacketPlan::kPart && r != 0) r = base::IoResultFromErrno(r);
  if (r != base::kIoOk) {
    // A packet cut short by a full disk must not be sent; the archive stays
    // for the next OUT.
    ShowErrorLine(console_, "  ERROR:  " + packet + " cannot be written.");
    throw base::RunTimeError(r, "cannot write " + packet);
  }
  MadePacketFile made(packet);
  if (!Announce(dest, *to, packet)) return false;
  made.Announced();
  record_.Add({*name, dest.address, true});
  return true;
}

bool PacketSender::Announce(const Destination& dest, const FidoAddress& to,
                            const std::string& packet) {
  if (config_.mailer == MailerKind::kBinkd) {
    fs::path flow = FlowFilePath(config_.netmailPath, to, own_.zone,
                                 FlavourOf(dest.hold, dest.crash));
    if (QueueInFlowFile(flow, packet, console_.clock()) == QueueResult::kBusy) {
      failures_.Add(kExitBusy, BusyFlagPath(flow).string() +
                                   " stays busy, not sent to " + dest.address +
                                   ".");
      return false;
    }
    return true;
  }
  // A subject cut short would name a file that is not there.
  if (AttachSubject(config_.mailer, packet).size() > kMaxSubjectLength) {
    failures_.Add(kExitNoConfig, packet +
                                     " is too long a path for a netmail "
                                     "subject, not sent.");
    return false;
  }
  AttachRequest request;
  request.kind = config_.mailer;
  request.packetPath = packet;
  request.destinationText = dest.address;
  request.destination = to;
  request.ownAddressText = config_.ownAddress;
  request.ownAddress = own_;
  request.hold = dest.hold;
  request.crash = dest.crash;
  WriteNextMessage(config_.netmailPath,
                   BuildAttachMessage(request, console_.clock().Now()));
  return true;
}

// Sends the archive to every destination that has not had it, then erases
// it. An archive that is still there was packed by a run that did not get
// it all out: the packets that run made and announced count, the ones it
// did not announce are removed. When a destination could not be given its
// packet, the archive stays for the next OUT; false.
bool SendArchive(const HandlerConfig& config, Console& console,
                 Failures& failures, const fs::path& outfiles,
                 const std::vector<Destination>& destinations,
                 const FidoAddress& own) {
  SendRecord record(outfiles);
  std::vector<bool> done(destinations.size());
  for (const MadePacket& made : record.Read()) {
    if (made.name.find('/') != std::string::npos) continue;  // not ours
    fs::path packet = outfiles / made.name;
    std::error_code ec;
    const bool there = fs::exists(fs::symlink_status(packet, ec));
    if (!made.announced &&
        !(there && IsAnnounced(config, made.address, own, packet))) {
      if (there) ::unlink(packet.c_str());
      continue;
    }
    for (std::size_t i = 0; i < destinations.size(); ++i)
      if (!done[i] && destinations[i].address == made.address) {
        done[i] = true;
        break;
      }
  }
  PacketSender sender(config, console, failures, outfiles, own, record);
  bool all = true;
  for (std::size_t i = 0; i < destinations.size(); ++i)
    if (!done[i] && !sender.Send(destinations[i])) all = false;
  fs::path archive = outfiles / kArchiveName;
  if (!all) {
    failures.Add(failures.code(),
                 archive.string() + " is kept for the next OUT.");
    return false;
  }
  if (::unlink(archive.c_str()) != 0 && errno != ENOENT)
    store::IoFailure(base::IoResultFromErrno(errno), archive);
  record.Remove();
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
  for (const std::string& name : ListDataFiles(outfiles)) {
    if (base::EqualsIgnoringCase(name, kSenderName)) continue;  // made here
    store::OpenResult file =
        dir.OpenShared(folder + name, 1, store::OpenKind::kOpen);
    if (file.result != base::kIoOk) continue;  // gone meanwhile
    struct stat st {};
    ::fstat(file.file.file().fd(), &st);
    entries.push_back({name, file.file.ReadAllBytes(), st.st_mtime});
  }
  if (entries.empty()) return false;
  // The receivers learn who sent the packet, so that a hub among them does
  // not send its posts back here.
  if (std::optional<FidoAddress> own = SplitAddress(config.ownAddress)) {
    std::string text = SenderText(*own);
    entries.push_back({std::string(kSenderName),
                       std::vector<std::uint8_t>(text.begin(), text.end()),
                       std::time(nullptr)});
  }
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

void ProcessOutbound(const HandlerConfig& config, Console& console,
                     store::DataDir& dir, Failures& failures) {
  fs::path outfiles = WorkDirectory(config.homeDir, store::names::kOutfiles);
  // Nothing is packed for a mailer that could not be told of the packet.
  if (std::optional<std::string> packet =
          PacketPathTooLong(config.mailer, outfiles, config.packetExtension)) {
    failures.Add(kExitNoConfig,
                 *packet +
                     " is too long a path for a netmail subject (71 "
                     "characters); nothing was sent, the posts wait in "
                     "Outfiles. Move the door directory to a shorter path.");
    return;
  }
  // A packing killed half-way is finished or undone first.
  { store::WallLock recover(dir, {.write = store::Bit(store::kQueue)}); }
  std::error_code ec;
  const bool packed = fs::exists(outfiles / kArchiveName, ec);
  // A list left behind by an archive that went out whole.
  if (!packed) SendRecord(outfiles).Remove();
  const bool queued = !ListDataFiles(outfiles).empty();
  if (!packed && !queued) {
    console.ShowLine("No Outbound Mail Found.");
    return;
  }
  std::optional<std::vector<std::string>> route = ReadRouteFile(config.homeDir);
  if (!route) {
    failures.Add(kExitNoConfig,
                 "ROUTE.CFG Does NOT exist! Nothing was sent, the posts "
                 "wait in Outfiles.");
    console.PauseTenths(kErrorPauseTenths);
    return;
  }
  std::vector<Destination> destinations;
  for (const std::string& line : *route)
    if (std::optional<Destination> dest = ParseRouteLine(line))
      destinations.push_back(std::move(*dest));
  if (destinations.empty()) {
    failures.Add(kExitNoConfig,
                 "ROUTE.CFG names no BBS to send to. Nothing was sent, the "
                 "posts wait in Outfiles.");
    return;
  }
  // Every netmail message and flow file needs it: told once, not under
  // each destination.
  std::optional<FidoAddress> own = SplitAddress(config.ownAddress);
  if (!own) {
    failures.Add(kExitNoConfig, "Own address " + config.ownAddress +
                                    " (IBBS.CFG, line 2) is not "
                                    "zone:net/node. Nothing was sent, the "
                                    "posts wait in Outfiles.");
    return;
  }
  console.ClearScreen();
  // The queue waits behind an archive that is not out yet.
  if (packed &&
      !SendArchive(config, console, failures, outfiles, destinations, *own))
    return;
  if (queued && PackOutfiles(config, console, dir))
    SendArchive(config, console, failures, outfiles, destinations, *own);
}

}  // namespace murivane::mailer
