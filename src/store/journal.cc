#include "store/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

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

std::uint32_t Fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

class Writer {
 public:
  void Bytes(std::span<const std::uint8_t> b) {
    out.insert(out.end(), b.begin(), b.end());
  }
  void Text(std::string_view s) {
    U16(static_cast<std::uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  void U8(std::uint8_t v) { out.push_back(v); }
  void U16(std::uint16_t v) {
    const std::size_t at = Grow(2);
    base::PutU16(out, at, v);
  }
  void U32(std::uint32_t v) {
    const std::size_t at = Grow(4);
    base::PutU32(out, at, v);
  }
  void U64(std::uint64_t v) {
    const std::size_t at = Grow(8);
    base::PutU64(out, at, v);
  }
  std::vector<std::uint8_t> out;

 private:
  // Room for `n` more bytes; where they start.
  std::size_t Grow(std::size_t n) {
    out.resize(out.size() + n);
    return out.size() - n;
  }
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  bool Has(std::size_t n) const { return in_.size() - at_ >= n; }
  std::uint8_t U8() { return in_[at_++]; }
  std::uint16_t U16() { return Advance(base::GetU16(in_, at_), 2); }
  std::uint64_t U64() { return Advance(base::GetU64(in_, at_), 8); }
  std::optional<std::string> Text() {
    if (!Has(2)) return std::nullopt;
    std::size_t n = U16();
    if (!Has(n)) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(in_.data() + at_), n);
    at_ += n;
    return s;
  }
  std::optional<std::vector<std::uint8_t>> Bytes(std::size_t n) {
    if (!Has(n)) return std::nullopt;
    std::vector<std::uint8_t> b(in_.begin() + static_cast<long>(at_),
                                in_.begin() + static_cast<long>(at_ + n));
    at_ += n;
    return b;
  }
  bool AtEnd() const { return at_ == in_.size(); }

 private:
  template <class T>
  T Advance(T value, std::size_t width) {
    at_ += width;
    return value;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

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
  w.U32(Fnv1a(w.out));
  return w.out;
}

std::optional<Journal> DecodeJournal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize + 4) return std::nullopt;
  std::span<const std::uint8_t> body = bytes.first(bytes.size() - 4);
  if (Fnv1a(body) != base::GetU32(bytes, bytes.size() - 4)) return std::nullopt;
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
  for (const JournalEntry& e : journal.entries) {
    if (journal.phase == JournalPhase::kUndo)
      Undo(dir, e);
    else
      Redo(dir, e);
    dirs.insert(JournalPath(dir, e.path).parent_path());
  }
  for (const std::filesystem::path& d : dirs) base::SyncDirectory(d);
  std::filesystem::path path = dir / std::string(kJournalName);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Failed(path);
  if (!lazyRemoval) base::SyncDirectory(dir);
}

}  // namespace murivane::store
