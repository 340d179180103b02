// The times of a ZIP archive's entries as PKZIP and MS-DOS keep them: a
// date and a time of day in local time, to two seconds, from 1980 to 2107,
// in each entry's local header (offsets 10 and 12) and again in its central
// directory header (12 and 14).
//
// Packets get them from here rather than from libarchive, whose interface
// carries the time as a time_t: a 32-bit machine's libarchive built with a
// 32-bit time_t (Debian 12's armhf) cannot take a time after 2038-01-19,
// while these fields hold dates up to 2107. Pure: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace murivane::mailer {

// The date (high 16 bits) and time of day (low 16 bits) of `unixTime` in
// local time; before 1980 gives 1980-01-01 00:00:00, after 2107
// 2107-12-31 23:59:58, as ZIP writers do.
std::uint32_t DosDateTime(std::int64_t unixTime);

// Gives the entries of the ZIP archive `zip`, in the order of its central
// directory, the dates and times `times` (as DosDateTime makes them) in
// both their headers. False, and `zip` unchanged, when it is not such an
// archive of exactly that many entries.
bool StampEntryTimes(std::span<std::uint8_t> zip,
                     std::span<const std::uint32_t> times);

// The time DosDateTime gave `dateTime`, read back as local time.
std::int64_t UnixTimeOfDos(std::uint32_t dateTime);

struct EntryTime {
  std::string name;
  std::uint32_t dateTime = 0;  // as DosDateTime makes it
};

// The names and dates of the entries of the ZIP archive `zip`, from its
// central directory; none when it is not such an archive.
std::optional<std::vector<EntryTime>> ReadEntryTimes(
    std::span<const std::uint8_t> zip);

}  // namespace murivane::mailer
