#include "store/shared_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace murivane::store {

using base::File;
using base::kIoFileNotFound;
using base::kIoOk;

void IoFailure(int result, const std::filesystem::path& path,
               base::SourcePlace where) {
  throw base::RunTimeError(result, "I/O error on " + path.string(), where);
}

std::uint64_t SharedFile::Bytes() const {
  if (staged_) return staged_->offset + staged_->bytes.size();
  std::uint64_t size = 0;
  if (int r = file_.Size(size); r != kIoOk) IoFailure(r, path_);
  return size;
}

void SharedFile::Stage() {
  // A file not made yet starts empty.
  if (!staged_)
    staged_ = Staged{isOpen() ? RecordCount() * recordSize_ : 0, {}};
}

std::uint64_t SharedFile::RecordCount() const { return Bytes() / recordSize_; }

void SharedFile::ReadRecord(std::uint64_t index,
                            std::span<std::uint8_t> out) const {
  const std::uint64_t at = index * recordSize_;
  if (staged_ && at + out.size() > staged_->offset) {
    if (at < staged_->offset || at + out.size() > Bytes())
      IoFailure(base::kIoDiskRead, path_);
    std::copy_n(staged_->bytes.begin() +
                    static_cast<std::ptrdiff_t>(at - staged_->offset),
                out.size(), out.begin());
    return;
  }
  if (int r = file_.ReadAt(at, out); r != kIoOk) IoFailure(r, path_);
}

void SharedFile::WriteRecord(std::uint64_t index,
                             std::span<const std::uint8_t> data) {
  const std::uint64_t at = index * recordSize_;
  if (staged_) {
    // Only appends are staged; a change in place goes through the log as
    // a write of its own.
    if (at < staged_->offset)
      throw std::logic_error("staged file written before its end: " +
                             path_.string());
    std::vector<std::uint8_t>& bytes = staged_->bytes;
    const std::size_t from = static_cast<std::size_t>(at - staged_->offset);
    if (bytes.size() < from + data.size()) bytes.resize(from + data.size());
    std::copy(data.begin(), data.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(from));
    return;
  }
  if (int r = file_.WriteAt(at, data); r != kIoOk) IoFailure(r, path_);
}

void SharedFile::Append(std::span<const std::uint8_t> data) {
  // Appends land behind the last whole record, as a record-file seek does.
  WriteRecord(RecordCount(), data);
}

std::vector<std::uint8_t> SharedFile::ReadAllBytes() const {
  if (staged_ && !isOpen()) return staged_->bytes;
  std::uint64_t size = 0;
  if (int r = file_.Size(size); r != kIoOk) IoFailure(r, path_);
  // A file larger than a 32-bit machine's memory cannot be read whole.
  if (size > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ssize_t n = base::ReadSome(file_.fd(), 0, bytes);
  if (n < 0) IoFailure(base::IoResultFromErrno(errno), path_);
  bytes.resize(static_cast<std::size_t>(n));
  if (staged_) {
    bytes.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size(), staged_->offset)));
    bytes.insert(bytes.end(), staged_->bytes.begin(), staged_->bytes.end());
  }
  return bytes;
}

std::filesystem::path DataDir::PathOf(std::string_view name) const {
  return base::ResolvePath(dir_, name);
}

bool DataDir::Exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(PathOf(name), ec);
}

int DataDir::TryOpen(const std::filesystem::path& path, OpenKind kind,
                     File& out) {
  int flags = O_RDWR;
  if (kind == OpenKind::kCreate || kind == OpenKind::kOpenElseCreateEachTry)
    flags |= O_CREAT;
  if (kind == OpenKind::kErase) {
    if (::unlink(path.c_str()) != 0) return base::IoResultFromErrno(errno);
    return kIoOk;
  }
  auto [file, r] = File::Open(path, flags);
  if (r == kIoFileNotFound && kind == OpenKind::kOpenOrCreate)
    std::tie(file, r) = File::Open(path, flags | O_CREAT);
  if (r != kIoOk) return r;
  if (kind == OpenKind::kCreate) {
    if (int t = file.Truncate(0); t != kIoOk) return t;
  }
  out = std::move(file);
  return kIoOk;
}

OpenResult DataDir::OpenShared(std::string_view name, std::size_t recordSize,
                               OpenKind kind,
                               const std::function<void()>& onFirstFailure) {
  int result = kIoOk;
  for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
    std::filesystem::path path = PathOf(name);
    File file;
    result = TryOpen(path, kind, file);
    if (result == kIoOk) {
      if (kind == OpenKind::kErase) return {kIoOk, {}};
      return {kIoOk, SharedFile(std::move(file), path, recordSize)};
    }
    if (result == kIoFileNotFound && kind == OpenKind::kOpen)
      return {result, {}};
    if (attempt == 1 && onFirstFailure) onFirstFailure();
    if (attempt < kOpenTries) clock_.PauseTenths(kRetryTenths);
  }
  throw base::ProgramExit(result, "cannot open " + PathOf(name).string() +
                                      " (I/O result " + std::to_string(result) +
                                      ")");
}

}  // namespace murivane::store
