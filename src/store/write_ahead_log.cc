#include "store/write_ahead_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "base/byte_stream.h"
#include "base/directories.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "store/journal.h"

namespace murivane::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagic = "MRVWAL01";
// A record never names more than the files of one change.
constexpr std::size_t kMaxEntries = 4096;

fs::path LogPath(const fs::path& dir) { return dir / std::string(kLogName); }

std::uint64_t NewSalt() {
  std::random_device random;
  return static_cast<std::uint64_t>(random()) << 32 | random();
}

// FNV-1a over 64-bit little-endian words (the last one padded with
// zeros), seeded with the salt: every lock reads the log whole, so the
// checksum must cost little more than reading it.
std::uint64_t RecordChecksum(std::uint64_t salt,
                             std::span<const std::uint8_t> lengthAndBody) {
  std::uint64_t h = 14695981039346656037ull ^ salt;
  std::size_t at = 0;
  for (; at + 8 <= lengthAndBody.size(); at += 8)
    h = (h ^ base::GetU64(lengthAndBody, at)) * 1099511628211ull;
  std::uint8_t tail[8] = {};
  std::copy(lengthAndBody.begin() + static_cast<std::ptrdiff_t>(at),
            lengthAndBody.end(), tail);
  h = (h ^ base::GetU64(tail, 0)) * 1099511628211ull;
  return (h ^ lengthAndBody.size()) * 1099511628211ull;
}

// Only our own files: a path inside the door directory.
bool SafePath(const std::string& path) {
  if (path.empty() || path.front() == '/' ||
      path.find('\0') != std::string::npos)
    return false;
  for (const auto& part : fs::path(path))
    if (part == "..") return false;
  return true;
}

std::optional<LogRecord> DecodeBody(std::span<const std::uint8_t> body) {
  base::ByteReader r(body);
  if (!r.Has(2)) return std::nullopt;
  std::size_t count = r.U16();
  if (count > kMaxEntries) return std::nullopt;
  LogRecord record;
  for (std::size_t i = 0; i < count; ++i) {
    LogEntry e;
    if (!r.Has(1)) return std::nullopt;
    std::uint8_t resource = r.U8();
    if (resource >= kResourceCount) return std::nullopt;
    e.resource = static_cast<Resource>(resource);
    std::optional<std::string> path = r.Text();
    if (!path || !SafePath(*path) || !r.Has(12)) return std::nullopt;
    e.path = std::move(*path);
    e.offset = r.U64();
    std::optional<std::vector<std::uint8_t>> bytes = r.Bytes(r.U32());
    if (!bytes) return std::nullopt;
    e.bytes = std::move(*bytes);
    record.push_back(std::move(e));
  }
  if (!r.AtEnd()) return std::nullopt;
  return record;
}

[[noreturn]] void Failed(
    int result, const fs::path& path,
    base::SourcePlace where = base::SourcePlace::Current()) {
  throw base::RunTimeError(result, "I/O error on " + path.string(), where);
}

// The bytes a file must hold by its entries (in order, a later one winning
// where they overlap), as runs of contiguous bytes by where they start: a
// file's appends make one run, so that the check reads it at once.
std::map<std::uint64_t, std::vector<std::uint8_t>> FinalRuns(
    const std::vector<const LogEntry*>& entries) {
  std::map<std::uint64_t, std::uint64_t> covered;  // start: end
  std::map<std::uint64_t, std::vector<std::uint8_t>> pieces;
  auto take = [&](const LogEntry& e, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    pieces[from].assign(
        e.bytes.begin() + static_cast<std::ptrdiff_t>(from - e.offset),
        e.bytes.begin() + static_cast<std::ptrdiff_t>(to - e.offset));
    covered[from] = to;
  };
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const LogEntry& e = **it;
    std::uint64_t at = e.offset;
    const std::uint64_t end = e.offset + e.bytes.size();
    // The stretches of [at, end) that no later entry covered.
    auto next = covered.upper_bound(at);
    if (next != covered.begin() && std::prev(next)->second > at)
      at = std::prev(next)->second;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    for (; at < end && next != covered.end() && next->first < end; ++next) {
      gaps.push_back({at, next->first});
      at = std::max(at, next->second);
    }
    gaps.push_back({at, end});
    for (auto [from, to] : gaps) take(e, from, std::min(to, end));
  }
  std::map<std::uint64_t, std::vector<std::uint8_t>> runs;
  for (auto& [from, bytes] : pieces) {
    if (!runs.empty()) {
      auto& [lastFrom, last] = *runs.rbegin();
      if (lastFrom + last.size() == from) {
        last.insert(last.end(), bytes.begin(), bytes.end());
        continue;
      }
    }
    runs[from] = std::move(bytes);
  }
  return runs;
}

// The entries of every record by file, in order.
std::map<std::string, std::vector<const LogEntry*>> ByFile(
    const LogContents& log) {
  std::map<std::string, std::vector<const LogEntry*>> files;
  for (const LogRecord& record : log.records)
    for (const LogEntry& e : record) files[e.path].push_back(&e);
  return files;
}

}  // namespace

std::vector<std::uint8_t> EncodeLogHeader(std::uint64_t salt) {
  base::ByteWriter w;
  w.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()),
                    kMagic.size()));
  w.U64(salt);
  return w.out;
}

std::vector<std::uint8_t> EncodeLogRecord(std::uint64_t salt,
                                          const LogRecord& record) {
  base::ByteWriter body;
  body.U16(static_cast<std::uint16_t>(record.size()));
  for (const LogEntry& e : record) {
    body.U8(static_cast<std::uint8_t>(e.resource));
    body.Text(e.path);
    body.U64(e.offset);
    body.U32(static_cast<std::uint32_t>(e.bytes.size()));
    body.Bytes(e.bytes);
  }
  base::ByteWriter w;
  w.U32(static_cast<std::uint32_t>(body.out.size()));
  w.Bytes(body.out);
  w.U64(RecordChecksum(salt, w.out));
  return w.out;
}

std::optional<LogContents> DecodeLog(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kLogHeaderSize ||
      !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    return std::nullopt;
  LogContents log;
  log.salt = base::GetU64(bytes, kMagic.size());
  log.size = bytes.size();
  std::size_t at = kLogHeaderSize;
  while (bytes.size() - at >= 4) {
    const std::size_t length = base::GetU32(bytes, at);
    if (bytes.size() - at - 4 < length || bytes.size() - at - 4 - length < 8)
      break;
    std::span<const std::uint8_t> lengthAndBody = bytes.subspan(at, 4 + length);
    if (RecordChecksum(log.salt, lengthAndBody) !=
        base::GetU64(bytes, at + 4 + length))
      break;
    std::optional<LogRecord> record = DecodeBody(lengthAndBody.subspan(4));
    if (!record) break;
    for (const LogEntry& e : *record) log.resources |= 1u << e.resource;
    log.records.push_back(std::move(*record));
    at += 4 + length + 8;
  }
  log.validEnd = at;
  return log;
}

LogContents ReadLog(const fs::path& dir) {
  auto [file, r] = base::File::Open(LogPath(dir), O_RDONLY);
  if (r == base::kIoFileNotFound) return {};
  std::uint64_t size = 0;
  if (r != base::kIoOk || (r = file.Size(size)) != base::kIoOk)
    Failed(r, LogPath(dir));
  if (size > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ssize_t n = base::ReadSome(file.fd(), 0, bytes);
  if (n < 0) Failed(base::IoResultFromErrno(errno), LogPath(dir));
  bytes.resize(static_cast<std::size_t>(n));
  std::optional<LogContents> log = DecodeLog(bytes);
  if (!log) {
    LogContents none;
    none.size = bytes.size();
    return none;
  }
  return std::move(*log);
}

bool LogInFiles(const fs::path& dir, const LogContents& log, unsigned held) {
  for (const auto& [path, entries] : ByFile(log)) {
    if (!((held >> entries.front()->resource) & 1)) continue;
    auto [file, r] = base::File::Open(JournalPath(dir, path), O_RDONLY);
    if (r != base::kIoOk) return false;
    for (const auto& [from, expected] : FinalRuns(entries)) {
      std::vector<std::uint8_t> found(expected.size());
      if (base::ReadSome(file.fd(), from, found) !=
              static_cast<ssize_t>(found.size()) ||
          found != expected)
        return false;
    }
  }
  return true;
}

void ReplayLog(const fs::path& dir, const LogContents& log) {
  for (const LogRecord& record : log.records) {
    for (const LogEntry& e : record) {
      fs::path path = JournalPath(dir, e.path);
      base::MakeDirectories(path.parent_path());
      auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT);
      if (r != base::kIoOk || (r = file.WriteAt(e.offset, e.bytes)))
        Failed(r, path);
    }
  }
}

void EmptyLog(const fs::path& dir, const LogContents& log) {
  if (log.empty()) return;
  std::set<fs::path> dirs;
  for (const auto& [relative, entries] : ByFile(log)) {
    fs::path path = JournalPath(dir, relative);
    auto [file, r] = base::File::Open(path, O_RDWR);
    if (r != base::kIoOk || (r = file.SyncData()) != base::kIoOk)
      Failed(r, path);
    // The file's directory, and the directories above it up to the door
    // directory, so that a file or folder made since is there for good.
    for (fs::path d = path.parent_path(); d != dir && d.has_relative_path();
         d = d.parent_path())
      dirs.insert(d);
  }
  dirs.insert(dir);
  for (const fs::path& d : dirs)
    if (int r = base::SyncDirectory(d); r != base::kIoOk) Failed(r, d);
  auto [file, r] = base::File::Open(LogPath(dir), O_RDWR);
  if (r != base::kIoOk || (r = file.Truncate(kLogHeaderSize)) ||
      (r = file.WriteAt(0, EncodeLogHeader(NewSalt()))) ||
      (r = file.SyncData()))
    Failed(r, LogPath(dir));
}

std::uint64_t AppendToLog(const fs::path& dir, const LogContents& log,
                          const LogRecord& record) {
  const fs::path path = LogPath(dir);
  const bool fresh = log.validEnd == 0;
  struct stat st {};
  const bool created = ::stat(path.c_str(), &st) != 0;
  std::vector<std::uint8_t> bytes;
  std::uint64_t salt = log.salt;
  if (fresh) {
    salt = NewSalt();
    bytes = EncodeLogHeader(salt);
  }
  const std::uint64_t at = fresh ? 0 : log.validEnd;
  const std::uint64_t recordAt = at + bytes.size();
  std::vector<std::uint8_t> encoded = EncodeLogRecord(salt, record);
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());

  auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT);
  if (r != base::kIoOk) Failed(r, path);
  const std::uint64_t end = at + bytes.size();
  r = file.WriteAt(at, bytes);
  // Anything behind (the rest of a record torn by a power cut) goes.
  if (r == base::kIoOk && log.size > end) r = file.Truncate(end);
  if (r == base::kIoOk) r = file.SyncData();
  if (r == base::kIoOk && created) r = base::SyncDirectory(dir);
  if (r != base::kIoOk) {
    file.Truncate(at);
    Failed(r, path);
  }
  return recordAt;
}

bool CutLogBack(const fs::path& dir, std::uint64_t offset) {
  auto [file, r] = base::File::Open(LogPath(dir), O_RDWR);
  return r == base::kIoOk && file.Truncate(offset) == base::kIoOk &&
         file.SyncData() == base::kIoOk;
}

}  // namespace murivane::store
