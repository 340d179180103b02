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
#include "mailer/scratch_file.h"
#include "mailer/zip_times.h"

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

// The entries' times into the archive libarchive wrote; 0 or an errno.
int StampTimes(base::File& file, std::span<const PackEntry> entries) {
  std::uint64_t size = 0;
  if (file.Size(size) != base::kIoOk) return EIO;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (file.ReadAt(0, bytes) != base::kIoOk) return EIO;
  std::vector<std::uint32_t> times;
  for (const PackEntry& e : entries) times.push_back(DosDateTime(e.modified));
  if (!StampEntryTimes(bytes, times)) return EIO;
  int r = file.WriteAt(0, bytes);
  return r == base::kIoOk ? 0 : r == base::kIoDiskWrite ? ENOSPC : EIO;
}

// Writes the archive into `file`, with the entries' times; 0 or errno.
int WriteZipTo(base::File& file, std::span<const PackEntry> entries) {
  const int fd = file.fd();
  WriteArchive a(archive_write_new());
  if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
      archive_write_set_options(
          a.get(), "zip:compression=deflate,zip:compression-level=9") <
          ARCHIVE_WARN ||
      archive_write_open_fd(a.get(), fd) != ARCHIVE_OK)
    return a ? ErrorOf(a.get()) : ENOMEM;
  for (const PackEntry& e : entries) {
    Entry entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(),
                           static_cast<la_int64_t>(e.bytes.size()));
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
  return StampTimes(file, entries);
}

}  // namespace

int WriteZip(const fs::path& zip, std::span<const PackEntry> entries) {
  ScratchFile scratch(zip);
  if (!scratch.isOpen()) return errno ? errno : EIO;
  if (int e = WriteZipTo(scratch.file(), entries); e != 0) return e;
  if (int r = scratch.file().Sync(); r != base::kIoOk) return EIO;
  return scratch.MoveTo(zip);
}

int WriteNewZip(const fs::path& zip, std::span<const PackEntry> entries) {
  base::File file(
      ::open(zip.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file.isOpen()) return errno;
  int e = WriteZipTo(file, entries);
  if (e == 0 && file.Sync() != base::kIoOk) e = EIO;
  if (e == 0 && base::SyncDirectory(zip.parent_path()) != base::kIoOk) e = EIO;
  if (e != 0) ::unlink(zip.c_str());
  return e;
}

namespace {

// Reads the wanted entries of `packet` into `taken` (by the index in
// `wanted`).
UnpackResult ReadWanted(
    const fs::path& packet, std::span<const std::string_view> wanted,
    const UnpackLimits& limits,
    std::vector<std::optional<std::vector<std::uint8_t>>>& taken) {
  taken.assign(wanted.size(), std::nullopt);
  ReadArchive a(archive_read_new());
  if (!a) return Fail(kUnpackWriteFailed, "out of memory");
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  if (archive_read_open_filename(a.get(), packet.c_str(), 1 << 16) !=
      ARCHIVE_OK)
    return Fail(kUnpackDamaged, archive_error_string(a.get())
                                    ? archive_error_string(a.get())
                                    : "cannot be read");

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
  return {};
}

}  // namespace

UnpackResult ReadPacket(const fs::path& packet,
                        std::span<const std::string_view> wanted,
                        std::vector<PackEntry>& entries,
                        const UnpackLimits& limits) {
  std::vector<std::optional<std::vector<std::uint8_t>>> taken;
  entries.clear();
  UnpackResult r = ReadWanted(packet, wanted, limits, taken);
  if (r.code != kUnpackOk) return r;
  // The entries' times come from the archive's own headers, not through
  // libarchive's time_t (see zip_times.h).
  std::vector<EntryTime> times;
  std::error_code ignored;
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(fs::file_size(packet, ignored)));
  base::File file(::open(packet.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.isOpen() && file.ReadAt(0, bytes) == base::kIoOk)
    times = ReadEntryTimes(bytes).value_or(std::vector<EntryTime>{});
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!taken[i]) continue;
    std::int64_t modified = 0;
    for (const EntryTime& t : times)
      if (base::EqualsIgnoringCase(t.name, wanted[i]))
        modified = UnixTimeOfDos(t.dateTime);
    entries.push_back({std::string(wanted[i]), std::move(*taken[i]), modified});
  }
  return r;
}

UnpackResult UnpackPacket(const fs::path& packet, const fs::path& target,
                          std::span<const std::string_view> wanted,
                          const UnpackLimits& limits) {
  std::vector<std::optional<std::vector<std::uint8_t>>> taken;
  UnpackResult r = ReadWanted(packet, wanted, limits, taken);
  if (r.code != kUnpackOk) return r;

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
