// Writing a modelled disk out: the tree a power cut leaves, in one of the
// variants disk_model.h describes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "testing/power_cut/disk_state.h"

namespace murivane::testing::power_cut {

enum class Variant { kStrict, kTorn, kContentsAhead, kEntriesAhead, kAsRun };

// The four ways a power cut can leave the disk.
inline constexpr std::array<Variant, 4> kEveryCutVariant = {
    Variant::kStrict, Variant::kTorn, Variant::kContentsAhead,
    Variant::kEntriesAhead};

std::string_view VariantName(Variant variant);

// Empties `target` (making it when missing) and writes `state` into it as
// `variant` keeps it. A file with several names gets hard links.
void WriteDisk(const DiskState& state, Variant variant, std::uint64_t seed,
               const std::filesystem::path& target);

}  // namespace murivane::testing::power_cut
