// What a power cut leaves of a file whose unflushed changes reached the
// disk in part, as a disk writes sectors and a file system its blocks in
// any order: changed sectors within the flushed size are each old or new,
// bytes appended beyond it are kept up to a point that ends in the middle
// of a record, and a truncation is kept or not. The choices come from the
// caller's random source, so that a seed repeats them.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace murivane::testing::power_cut {

inline constexpr std::size_t kSectorSize = 512;

std::string TornContents(std::string_view durable, std::string_view current,
                         std::mt19937_64& random);

// How many of `appended` bytes written after the flushed size `durable`
// are kept: fewer than all, odd, not a whole number of any record of the
// wall's files, and not ending on a sector boundary; 0 when no such count
// exists.
std::size_t TornLength(std::size_t durable, std::size_t appended,
                       std::mt19937_64& random);

}  // namespace murivane::testing::power_cut
