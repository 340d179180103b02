#include "store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "base/byte_stream.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/le_codec.h"

namespace murivane::store {
namespace {

constexpr std::string_view kMagic = "MRVJNL01";
constexpr std::size_t kHeaderSize = 13;
// A journal never names more than the files of one directory and a few
// packets; anything bigger is damage.
constexpr std::size_t kMaxEntries = 4096;

using Reader = base::ByteReader;
using Writer = base::ByteWriter;

using Kind = JournalEntry::Kind;

// Only our own files: a relative path that stays inside the door
// directory, or an absolute one for an erased packet.
bool SafePath(const std::string& path, Kind kind) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  if (path.front() == '/') return kind == Kind::kErase;
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

std::optional<JournalEntry> DecodeEntry(Reader& r) {
  if (!r.Has(1)) return std::nullopt;
  JournalEntry e;
  e.kind = static_cast<Kind>(r.U8());
  std::optional<std::string> path = r.Text();
  if (!path || !SafePath(*path, e.kind)) return std::nullopt;
  e.path = std::move(*path);
  switch (e.kind) {
    case Kind::kAppended:
      if (!r.Has(8)) return std::nullopt;
      e.sizeBefore = static_cast<std::int64_t>(r.U64());
      if (e.sizeBefore < -1) return std::nullopt;
      return e;
    case Kind::kNewVersion:
    case Kind::kErase:
      return e;
    case Kind::kRename: {
      std::optional<std::string> target = r.Text();
      if (!target || !SafePath(*target, e.kind) || target->front() == '/')
        return std::nullopt;
      e.target = std::move(*target);
      return e;
    }
    case Kind::kWrite: {
      if (!r.Has(10)) return std::nullopt;
      e.offset = r.U64();
      std::optional<std::vector<std::uint8_t>> bytes = r.Bytes(r.U16());
      if (!bytes) return std::nullopt;
      e.bytes = std::move(*bytes);
      return e;
    }
  }
  return std::nullopt;
}

[[noreturn]] void Failed(
    const std::filesystem::path& path,
    base::SourcePlace where = base::SourcePlace::Current()) {
  throw base::RunTimeError(base::IoResultFromErrno(errno),
                           "cannot recover " + path.string(), where);
}

void Undo(const std::filesystem::path& dir, const JournalEntry& e) {
  std::filesystem::path path = JournalPath(dir, e.path);
  if (e.kind == Kind::kNewVersion ||
      (e.kind == Kind::kAppended && e.sizeBefore < 0)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Failed(path);
    return;
  }
  if (e.kind != Kind::kAppended) return;
  auto [file, r] = base::File::Open(path, O_RDWR);
  if (r == base::kIoFileNotFound) return;
  if (r != base::kIoOk) Failed(path);
  std::uint64_t size = 0;
  if (file.Size(size) != base::kIoOk) Failed(path);
  if (size > static_cast<std::uint64_t>(e.sizeBefore) &&
      file.Truncate(static_cast<std::uint64_t>(e.sizeBefore)) != base::kIoOk)
    Failed(path);
  if (file.SyncData() != base::kIoOk) Failed(path);
}

void Redo(const std::filesystem::path& dir, const JournalEntry& e) {
  std::filesystem::path path = JournalPath(dir, e.path);
  switch (e.kind) {
    case Kind::kRename:
      // Renamed already when the new version is gone.
      if (std::rename(path.c_str(), JournalPath(dir, e.target).c_str()) != 0 &&
          errno != ENOENT)
        Failed(path);
      return;
    case Kind::kWrite: {
      auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT);
      if (r != base::kIoOk) Failed(path);
      if (file.WriteAt(e.offset, e.bytes) != base::kIoOk ||
          file.SyncData() != base::kIoOk)
        Failed(path);
      return;
    }
    case Kind::kErase:
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) Failed(path);
      return;
    default:
      return;
  }
}

bool Exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

JournalEntry JournalEntry::Appended(std::string path, std::int64_t sizeBefore) {
  JournalEntry e;
  e.kind = Kind::kAppended;
  e.path = std::move(path);
  e.sizeBefore = sizeBefore;
  return e;
}

JournalEntry JournalEntry::NewVersion(std::string path) {
  JournalEntry e;
  e.kind = Kind::kNewVersion;
  e.path = std::move(path);
  return e;
}

JournalEntry JournalEntry::Rename(std::string path, std::string target) {
  JournalEntry e;
  e.kind = Kind::kRename;
  e.path = std::move(path);
  e.target = std::move(target);
  return e;
}

JournalEntry JournalEntry::Write(std::string path, std::uint64_t offset,
                                 std::vector<std::uint8_t> bytes) {
  JournalEntry e;
  e.kind = Kind::kWrite;
  e.path = std::move(path);
  e.offset = offset;
  e.bytes = std::move(bytes);
  return e;
}

JournalEntry JournalEntry::Erase(std::string path) {
  JournalEntry e;
  e.kind = Kind::kErase;
  e.path = std::move(path);
  return e;
}

std::vector<std::uint8_t> EncodeJournal(const Journal& journal) {
  Writer w;
  w.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()),
                    kMagic.size()));
  w.U8(static_cast<std::uint8_t>(journal.phase));
  w.U16(journal.resources);
  w.U16(static_cast<std::uint16_t>(journal.entries.size()));
  for (const JournalEntry& e : journal.entries) {
    w.U8(static_cast<std::uint8_t>(e.kind));
    w.Text(e.path);
    switch (e.kind) {
      case Kind::kAppended:
        w.U64(static_cast<std::uint64_t>(e.sizeBefore));
        break;
      case Kind::kRename:
        w.Text(e.target);
        break;
      case Kind::kWrite:
        w.U64(e.offset);
        w.U16(static_cast<std::uint16_t>(e.bytes.size()));
        w.Bytes(e.bytes);
        break;
      default:
        break;
    }
  }
  w.U32(base::Fnv1a32(w.out));
  return w.out;
}

std::optional<Journal> DecodeJournal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize + 4) return std::nullopt;
  std::span<const std::uint8_t> body = bytes.first(bytes.size() - 4);
  if (base::Fnv1a32(body) != base::GetU32(bytes, bytes.size() - 4))
    return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), body.begin()))
    return std::nullopt;
  Reader r(body.subspan(kMagic.size()));
  Journal j;
  std::uint8_t phase = r.U8();
  if (phase != 1 && phase != 2) return std::nullopt;
  j.phase = static_cast<JournalPhase>(phase);
  j.resources = r.U16();
  std::size_t count = r.U16();
  if (count > kMaxEntries) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<JournalEntry> e = DecodeEntry(r);
    if (!e) return std::nullopt;
    bool undoKind = e->kind == Kind::kAppended || e->kind == Kind::kNewVersion;
    if (undoKind != (j.phase == JournalPhase::kUndo)) return std::nullopt;
    j.entries.push_back(std::move(*e));
  }
  if (!r.AtEnd()) return std::nullopt;
  return j;
}

std::filesystem::path JournalPath(const std::filesystem::path& dir,
                                  const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return dir / path;
}

void WriteJournal(const std::filesystem::path& dir, const Journal& journal,
                  const std::function<void()>& inPlace) {
  std::filesystem::path temp = dir / (std::string(kJournalName) + ".new");
  std::filesystem::path target = dir / std::string(kJournalName);
  auto [file, r] = base::File::Open(temp, O_RDWR | O_CREAT | O_TRUNC);
  if (r != base::kIoOk)
    throw base::RunTimeError(r, "cannot write " + temp.string());
  std::vector<std::uint8_t> bytes = EncodeJournal(journal);
  if ((r = file.WriteAt(0, bytes)) != base::kIoOk || (r = file.Sync())) {
    ::unlink(temp.c_str());
    throw base::RunTimeError(r, "cannot write " + temp.string());
  }
  file.Close();
  if (std::rename(temp.c_str(), target.c_str()) != 0)
    throw base::RunTimeError(base::IoResultFromErrno(errno),
                             "cannot write " + target.string());
  if (inPlace) inPlace();
  if ((r = base::SyncDirectory(dir)) != base::kIoOk)
    throw base::RunTimeError(r, "cannot write " + target.string());
}

void RecoverJournal(const std::filesystem::path& dir, const Journal& journal,
                    bool lazyRemoval) {
  std::set<std::filesystem::path> dirs = {dir};
  // A new version that is neither beside its file nor in its place was
  // lost (the journal reached the disk before it did): then nothing is
  // erased, since what would go may be all that is left of it.
  bool copyLost = false;
  for (const JournalEntry& e : journal.entries) {
    if (journal.phase == JournalPhase::kUndo)
      Undo(dir, e);
    else if (e.kind != Kind::kErase || !copyLost)
      Redo(dir, e);
    if (e.kind == Kind::kRename && !Exists(JournalPath(dir, e.target)))
      copyLost = true;
    dirs.insert(JournalPath(dir, e.path).parent_path());
  }
  for (const std::filesystem::path& d : dirs) base::SyncDirectory(d);
  std::filesystem::path path = dir / std::string(kJournalName);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Failed(path);
  if (!lazyRemoval) base::SyncDirectory(dir);
}

}  // namespace murivane::store
