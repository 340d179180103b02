#include "mailer/bso.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "base/directories.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "mailer/scratch_file.h"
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

namespace {

bool HexDigits(std::string_view text, std::size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

// The subfolders of `dir` whose names `wanted` accepts.
void AddFolders(const fs::path& dir,
                const std::function<bool(std::string_view)>& wanted,
                std::vector<fs::path>& out) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (wanted(e.path().filename().string()) && e.is_directory(ec))
      out.push_back(e.path());
}

}  // namespace

std::vector<fs::path> OutboundFolders(std::string_view outbound) {
  std::string own(outbound);
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  const fs::path base(own);
  const std::string name = base.filename().string();
  std::vector<fs::path> zones = {base};
  AddFolders(
      base.parent_path(),
      [&](std::string_view entry) {
        return entry.size() == name.size() + 4 && entry.starts_with(name) &&
               entry[name.size()] == '.' &&
               HexDigits(entry.substr(name.size() + 1), 3);
      },
      zones);
  std::vector<fs::path> folders = zones;
  for (const fs::path& zone : zones)
    AddFolders(
        zone,
        [](std::string_view entry) {
          return entry.size() == 12 && entry.ends_with(".pnt") &&
                 HexDigits(entry.substr(0, 8), 8);
        },
        folders);
  return folders;
}

fs::path BusyFlagPath(const fs::path& flowFile) {
  fs::path flag = flowFile;
  return flag.replace_extension(".bsy");
}

namespace {

// Seconds since the epoch at which process `pid` started; none when there
// is no such process.
std::optional<std::time_t> ProcessStart(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // Field 22, counted after the command name, which ends with the last ')'.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) ticks = std::stoull(field);
  std::ifstream system("/proc/stat");
  for (std::string key; system >> key;) {
    if (key != "btime") continue;
    std::time_t boot = 0;
    system >> boot;
    const auto perSecond =
        static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    return boot + static_cast<std::time_t>(ticks / perSecond);
  }
  return std::nullopt;
}

// A flag left by a process that is gone (killed, or the machine lost its
// power): the process it names is not running, or started after the flag
// was written (its number was given again); or the flag is older than the
// twelve hours after which binkd takes its own leftovers for stale (binkd
// touches the flags of its live sessions).
bool StaleFlag(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (std::time(nullptr) - st.st_mtime > 12 * 3600) return true;
  std::ifstream in(path);
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  std::optional<std::time_t> started = ProcessStart(pid);
  return started && *started > st.st_mtime + 1;
}

// Runs that find the same stale flag take turns at replacing it, under an
// exclusive lock on the flag's folder (flock, which goes with the process):
// the first puts its own flag in its place, and the next one finds that
// flag, which is not stale, and leaves it. 0 or errno.
int ReplaceStaleFlag(ScratchFile& scratch, const fs::path& path) {
  base::File folder(
      ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.isOpen()) return errno;
  while (::flock(folder.fd(), LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!StaleFlag(path)) return EEXIST;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  }
  return scratch.LinkTo(path);  // the folder's lock goes with `folder`
}

}  // namespace

// The flag is made whole under another name and linked into place, so that
// a flag found after a crash names the process that made it.
std::optional<BusyFlag> BusyFlag::TryCreate(const fs::path& path) {
  ScratchFile scratch(path);
  if (!scratch.isOpen()) return std::nullopt;
  // The mailer's own flags hold its process id; so does ours.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (scratch.file().WriteAt(
          0, std::span(reinterpret_cast<const std::uint8_t*>(pid.data()),
                       pid.size())) != base::kIoOk ||
      scratch.file().SyncData() != base::kIoOk)
    return std::nullopt;
  int e = scratch.LinkTo(path);
  if (e == EEXIST) e = ReplaceStaleFlag(scratch, path);
  if (e != 0) return std::nullopt;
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

bool FlowFileLists(const fs::path& flowFile, std::string_view path) {
  std::ifstream in(flowFile, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view listed = line;
    if (!listed.empty() &&
        std::string_view("^#~").find(listed.front()) != std::string_view::npos)
      listed.remove_prefix(1);
    if (listed == path) return true;
  }
  return false;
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
