#include "mailer/zip_times.h"

#include <ctime>
#include <vector>

#include "base/le_codec.h"

namespace murivane::mailer {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kEndOfDirectory = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;

// Where the end-of-central-directory record starts; none when missing.
bool FindEnd(std::span<const std::uint8_t> zip, std::size_t& at) {
  if (zip.size() < kEndSize) return false;
  std::size_t last = zip.size() - kEndSize;
  std::size_t first = last > kMaxComment ? last - kMaxComment : 0;
  for (std::size_t i = last + 1; i-- > first;) {
    if (base::GetU32(zip, i) == kEndOfDirectory &&
        i + kEndSize + base::GetU16(zip, i + 20) == zip.size()) {
      at = i;
      return true;
    }
  }
  return false;
}

void PutDateTime(std::span<std::uint8_t> zip, std::size_t at,
                 std::uint32_t dateTime) {
  base::PutU16(zip, at, static_cast<std::uint16_t>(dateTime & 0xFFFF));
  base::PutU16(zip, at + 2, static_cast<std::uint16_t>(dateTime >> 16));
}

}  // namespace

std::uint32_t DosDateTime(std::int64_t unixTime) {
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm local{};
  if (static_cast<std::int64_t>(t) != unixTime ||
      ::localtime_r(&t, &local) == nullptr)
    return unixTime < 0 ? 0x00210000u : 0xFF9FBF7Du;
  if (local.tm_year < 1980 - 1900) return 0x00210000u;
  if (local.tm_year > 2107 - 1900) return 0xFF9FBF7Du;
  const auto date = static_cast<std::uint32_t>(
      (local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const auto time = static_cast<std::uint32_t>(
      local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

std::int64_t UnixTimeOfDos(std::uint32_t dateTime) {
  std::tm local{};
  local.tm_year = static_cast<int>(dateTime >> 25) + 80;
  local.tm_mon = static_cast<int>(dateTime >> 21 & 0x0F) - 1;
  local.tm_mday = static_cast<int>(dateTime >> 16 & 0x1F);
  local.tm_hour = static_cast<int>(dateTime >> 11 & 0x1F);
  local.tm_min = static_cast<int>(dateTime >> 5 & 0x3F);
  local.tm_sec = static_cast<int>(dateTime & 0x1F) * 2;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

namespace {

// The central and local header of every entry, each checked, in the order
// of the central directory; none when `zip` is not such an archive.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> Headers(
    std::span<const std::uint8_t> zip) {
  std::size_t end = 0;
  if (!FindEnd(zip, end)) return std::nullopt;
  const std::size_t count = base::GetU16(zip, end + 10);
  const std::size_t directory = base::GetU32(zip, end + 16);
  if (directory > end) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> headers;
  std::size_t at = directory;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + kCentralHeaderSize > end ||
        base::GetU32(zip, at) != kCentralHeader)
      return std::nullopt;
    const std::size_t local = base::GetU32(zip, at + 42);
    if (local + kLocalHeaderSize > directory ||
        base::GetU32(zip, local) != kLocalHeader)
      return std::nullopt;
    headers.emplace_back(at, local);
    at += kCentralHeaderSize + base::GetU16(zip, at + 28) +
          base::GetU16(zip, at + 30) + base::GetU16(zip, at + 32);
  }
  if (at > end) return std::nullopt;
  return headers;
}

}  // namespace

std::optional<std::vector<EntryTime>> ReadEntryTimes(
    std::span<const std::uint8_t> zip) {
  auto headers = Headers(zip);
  if (!headers) return std::nullopt;
  std::vector<EntryTime> entries;
  for (const auto& [central, local] : *headers) {
    const std::size_t length = base::GetU16(zip, central + 28);
    const auto* name = reinterpret_cast<const char*>(zip.data()) + central +
                       kCentralHeaderSize;
    entries.push_back(
        {std::string(name, length),
         static_cast<std::uint32_t>(base::GetU16(zip, central + 14)) << 16 |
             base::GetU16(zip, central + 12)});
  }
  return entries;
}

bool StampEntryTimes(std::span<std::uint8_t> zip,
                     std::span<const std::uint32_t> times) {
  // Every header is checked before any is changed.
  auto headers = Headers(zip);
  if (!headers || headers->size() != times.size()) return false;
  for (std::size_t i = 0; i < times.size(); ++i) {
    PutDateTime(zip, (*headers)[i].first + 12, times[i]);
    PutDateTime(zip, (*headers)[i].second + 10, times[i]);
  }
  return true;
}

}  // namespace murivane::mailer
