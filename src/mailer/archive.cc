#include "mailer/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "base/file.h"
#include "base/io_result.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<archive, ReadFree>;
using WriteArchive = std::unique_ptr<archive, WriteFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// Scratch files are ".murlink-" and six characters of mkstemp's.
constexpr std::string_view kScratchPrefix = ".murlink-";
constexpr std::size_t kScratchNameSize = kScratchPrefix.size() + 6;

// A scratch file beside its target; removed unless kept. It is locked
// while it is written, so that the next run can tell the scratch file of a
// run that was killed (RemoveScratchLeftovers) from one still being written.
class ScratchFile {
 public:
  explicit ScratchFile(const fs::path& beside) {
    std::string pattern =
        (beside.parent_path() / (std::string(kScratchPrefix) + "XXXXXX"))
            .string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::fchmod(fd, 0644);  // the mailer may run as another user
    file_ = base::File(fd);
    file_.TryLock();
    path_ = pattern;
  }
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool isOpen() const { return file_.isOpen(); }
  int fd() const { return file_.fd(); }
  base::File& file() { return file_; }
  // Renames the file to `target`; 0 or errno. The lock is held until the
  // scratch name is gone.
  int MoveTo(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    path_.clear();
    file_.Close();
    return 0;
  }

 private:
  base::File file_;
  fs::path path_;
};

int ErrorOf(archive* a) {
  int e = archive_errno(a);
  return e > 0 ? e : EIO;
}

UnpackResult Fail(int code, std::string reason) {
  return {code, std::move(reason)};
}

// The entry's name with DOS separators as '/'; none when it is absolute or
// climbs out with "..".
std::optional<std::string> SafeName(const char* raw) {
  if (raw == nullptr) return std::nullopt;
  std::string name = raw;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.front() == '/' ||
      (name.size() >= 2 && name[1] == ':'))
    return std::nullopt;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  return name;
}

}  // namespace

void RemoveScratchLeftovers(const fs::path& dir) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    if (name.size() != kScratchNameSize || !name.starts_with(kScratchPrefix))
      continue;
    // Links and directories do not open like this, and are not ours.
    auto [file, r] = base::File::Open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (r != base::kIoOk || file.TryLock() != base::kIoOk ||
        !file.IsStill(path))
      continue;
    // One that cannot be removed is only in the way of nothing: a packet
    // name never looks like it.
    ::unlink(path.c_str());
  }
}

int WriteZip(const fs::path& zip, std::span<const PackEntry> entries) {
  ScratchFile scratch(zip);
  if (!scratch.isOpen()) return errno ? errno : EIO;
  WriteArchive a(archive_write_new());
  if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
      archive_write_set_options(
          a.get(), "zip:compression=deflate,zip:compression-level=9") <
          ARCHIVE_WARN ||
      archive_write_open_fd(a.get(), scratch.fd()) != ARCHIVE_OK)
    return a ? ErrorOf(a.get()) : ENOMEM;
  for (const PackEntry& e : entries) {
    Entry entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(),
                           static_cast<la_int64_t>(e.bytes.size()));
    archive_entry_set_mtime(entry.get(), e.modified, 0);
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
      return ErrorOf(a.get());
    std::size_t done = 0;
    while (done < e.bytes.size()) {
      la_ssize_t n = archive_write_data(a.get(), e.bytes.data() + done,
                                        e.bytes.size() - done);
      if (n <= 0) return ErrorOf(a.get());
      done += static_cast<std::size_t>(n);
    }
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) return ErrorOf(a.get());
  if (int r = scratch.file().Sync(); r != base::kIoOk) return EIO;
  return scratch.MoveTo(zip);
}

UnpackResult UnpackPacket(const fs::path& packet, const fs::path& target,
                          std::span<const std::string_view> wanted,
                          const UnpackLimits& limits) {
  ReadArchive a(archive_read_new());
  if (!a) return Fail(kUnpackWriteFailed, "out of memory");
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  if (archive_read_open_filename(a.get(), packet.c_str(), 1 << 16) !=
      ARCHIVE_OK)
    return Fail(kUnpackDamaged, archive_error_string(a.get())
                                    ? archive_error_string(a.get())
                                    : "cannot be read");

  std::vector<std::optional<std::vector<std::uint8_t>>> taken(wanted.size());
  std::uint64_t total = 0;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t count = 0;; ++count) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return Fail(kUnpackDamaged, "damaged archive");
    if (count >= limits.entries)
      return Fail(kUnpackTooLarge, "too many entries");
    std::optional<std::string> name = SafeName(archive_entry_pathname(entry));
    if (!name) return Fail(kUnpackUnsafe, "unsafe entry name");
    mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) continue;
    if (type != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr)
      return Fail(kUnpackUnsafe, "link or special file: " + *name);

    std::string_view base = *name;
    base.remove_prefix(
        base.rfind('/') == std::string_view::npos ? 0 : base.rfind('/') + 1);
    std::optional<std::size_t> slot;
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (base::EqualsIgnoringCase(base, wanted[i])) slot = i;
    std::vector<std::uint8_t> data;
    while (true) {
      la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) return Fail(kUnpackDamaged, "damaged entry: " + *name);
      total += static_cast<std::uint64_t>(n);
      if (total > limits.total) return Fail(kUnpackTooLarge, "too large");
      if (!slot) continue;
      if (data.size() + static_cast<std::size_t>(n) > limits.perFile)
        return Fail(kUnpackTooLarge, "entry too large: " + *name);
      data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    }
    if (slot) taken[*slot] = std::move(data);
  }

  // Everything read cleanly: now the files are written, each through a
  // scratch file renamed over the name (never following a link there).
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!taken[i]) continue;
    fs::path path = target / std::string(wanted[i]);
    ScratchFile scratch(path);
    if (!scratch.isOpen() ||
        scratch.file().WriteAt(0, *taken[i]) != base::kIoOk ||
        scratch.MoveTo(path) != 0) {
      for (std::size_t k = 0; k <= i; ++k)
        if (taken[k]) ::unlink((target / std::string(wanted[k])).c_str());
      return Fail(kUnpackWriteFailed, "cannot write " + path.string());
    }
  }
  return {};
}

}  // namespace murivane::mailer
