// Packets are ZIP archives, packed and unpacked in-process with libarchive.
//
// Packing writes ZIP with deflate at its strongest level, each entry dated
// by zip_times.h rather than by libarchive (whose time_t is 32 bits wide on
// some 32-bit machines). Unpacking reads
// ZIP and every other format libarchive knows, so that a peer using another
// archiver gets through. A packet comes from another BBS and is untrusted:
// only the wanted data files are taken, by their base name, into the target
// directory under their canonical names; every other entry is ignored. The
// whole archive is read and checked before anything is written, so a
// packet that cannot be unpacked leaves nothing behind.
//
// Codes of a failed unpack (shown as the archiver's error code):
//   1  the file is not an archive that can be read, or it is damaged
//   2  an entry is unsafe: an absolute name, a ".." component, a link or
//      a special file
//   3  a wanted file, all entries together or their number exceed the limits
//   4  the unpacked files cannot be written (or the file not read)
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::mailer {

struct PackEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::int64_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
};

// Writes the entries as a ZIP archive at `zip` (through a scratch file
// ".murlink-XXXXXX" in the same directory, locked while it is written and
// renamed into place). 0, or the errno of the failure.
int WriteZip(const std::filesystem::path& zip,
             std::span<const PackEntry> entries);

// Writes the entries as a new ZIP archive at `zip`, never over a file of
// that name (EEXIST), and flushes it with its directory entry; on a failure
// nothing is left there. 0, or the errno of the failure.
int WriteNewZip(const std::filesystem::path& zip,
                std::span<const PackEntry> entries);

enum UnpackCode : int {
  kUnpackOk = 0,
  kUnpackDamaged = 1,
  kUnpackUnsafe = 2,
  kUnpackTooLarge = 3,
  kUnpackWriteFailed = 4,
};

// The data of every entry counts against the total, taken or not, so that
// a bomb is stopped early whatever its entries are called.
struct UnpackLimits {
  std::uint64_t perFile = 16u << 20;
  std::uint64_t total = 64u << 20;
  std::size_t entries = 4096;
};

struct UnpackResult {
  int code = kUnpackOk;
  std::string reason;
};

// Unpacks the entries whose base name equals one of `wanted` (any case)
// into `target`, each under its spelling in `wanted` (through a scratch
// file as WriteZip's, renamed over it).
UnpackResult UnpackPacket(const std::filesystem::path& packet,
                          const std::filesystem::path& target,
                          std::span<const std::string_view> wanted,
                          const UnpackLimits& limits = {});

// The same into memory: the entries found, each under its spelling in
// `wanted`, in the order of `wanted`.
UnpackResult ReadPacket(const std::filesystem::path& packet,
                        std::span<const std::string_view> wanted,
                        std::vector<PackEntry>& entries,
                        const UnpackLimits& limits = {});

}  // namespace murivane::mailer
