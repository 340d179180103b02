#include "mailer/bso.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "base/directories.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "store/shared_file.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

std::string Hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

constexpr std::string_view kExtensions[] = {".flo", ".clo", ".hlo"};

}  // namespace

Flavour FlavourOf(bool hold, bool crash) {
  if (hold) return Flavour::kHold;
  return crash ? Flavour::kCrash : Flavour::kNormal;
}

fs::path FlowFilePath(std::string_view outbound, const FidoAddress& dest,
                      int ownZone, Flavour flavour) {
  std::string dir(outbound);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dest.zone != ownZone) dir += "." + Hex(dest.zone, 3);
  std::string node = Hex(dest.net, 4) + Hex(dest.node, 4);
  std::string_view extension = kExtensions[static_cast<int>(flavour)];
  if (dest.point != 0)
    return fs::path(dir) / (node + ".pnt") /
           ("0000" + Hex(dest.point, 4) + std::string(extension));
  return fs::path(dir) / (node + std::string(extension));
}

fs::path BusyFlagPath(const fs::path& flowFile) {
  fs::path flag = flowFile;
  return flag.replace_extension(".bsy");
}

std::optional<BusyFlag> BusyFlag::TryCreate(const fs::path& path) {
  auto [file, r] =
      base::File::Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (r != base::kIoOk) return std::nullopt;
  // The mailer's own flags hold its process id; so does ours.
  std::string pid = std::to_string(::getpid()) + "\n";
  file.WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>(pid.data()),
                            pid.size()));
  return BusyFlag(path);
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : path_(std::exchange(other.path_, fs::path())) {}

BusyFlag& BusyFlag::operator=(BusyFlag&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::exchange(other.path_, fs::path());
  }
  return *this;
}

BusyFlag::~BusyFlag() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

QueueResult QueueInFlowFile(const fs::path& flowFile,
                            std::string_view packetPath, base::Clock& clock) {
  base::MakeDirectories(flowFile.parent_path());
  std::optional<BusyFlag> busy;
  for (int attempt = 1; attempt <= store::kOpenTries; ++attempt) {
    busy = BusyFlag::TryCreate(BusyFlagPath(flowFile));
    if (busy) break;
    if (attempt < store::kOpenTries) clock.PauseTenths(store::kRetryTenths);
  }
  if (!busy) return QueueResult::kBusy;

  const bool made = !fs::exists(flowFile);
  auto [file, r] = base::File::Open(flowFile, O_RDWR | O_CREAT | O_NOFOLLOW);
  std::uint64_t size = 0;
  if (r == base::kIoOk) r = file.Size(size);
  std::string line = "^" + std::string(packetPath) + "\n";
  if (r == base::kIoOk && size > 0) {
    // A last line without its end gets one first.
    std::uint8_t last = 0;
    r = file.ReadAt(size - 1, std::span(&last, 1));
    if (r == base::kIoOk && last != '\n') line.insert(0, "\n");
  }
  if (r == base::kIoOk)
    r = file.WriteAt(
        size, std::span(reinterpret_cast<const std::uint8_t*>(line.data()),
                        line.size()));
  // The line is on the disk before the caller lets go of its last copy of
  // the posts.
  if (r == base::kIoOk) r = file.SyncData();
  if (r == base::kIoOk && made) r = base::SyncDirectory(flowFile.parent_path());
  if (r != base::kIoOk)
    throw base::RunTimeError(r, "cannot write " + flowFile.string());
  return QueueResult::kQueued;
}

}  // namespace murivane::mailer
