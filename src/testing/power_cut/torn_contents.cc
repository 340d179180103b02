#include "testing/power_cut/torn_contents.h"

#include <algorithm>
#include <array>

namespace murivane::testing::power_cut {
namespace {

// The record sizes of the wall's data files (users, post headers, post
// lines, settings, signatures, fingerprints): a torn append must not end
// on a whole record of any of them.
constexpr std::array<std::size_t, 6> kRecordSizes = {109, 19, 162, 94, 74, 4};

bool EndsMidRecord(std::size_t durable, std::size_t kept) {
  if (kept % 2 == 0 || (durable + kept) % kSectorSize == 0) return false;
  return std::none_of(kRecordSizes.begin(), kRecordSizes.end(),
                      [kept](std::size_t size) { return kept % size == 0; });
}

bool Coin(std::mt19937_64& random) { return (random() & 1) != 0; }

}  // namespace

std::size_t TornLength(std::size_t durable, std::size_t appended,
                       std::mt19937_64& random) {
  if (appended < 2) return 0;
  std::uniform_int_distribution<std::size_t> pick(1, appended - 1);
  for (int tries = 0; tries < 64; ++tries) {
    std::size_t kept = pick(random);
    if (EndsMidRecord(durable, kept)) return kept;
  }
  for (std::size_t kept = 1; kept < appended; kept += 2)
    if (EndsMidRecord(durable, kept)) return kept;
  return 0;
}

std::string TornContents(std::string_view durable, std::string_view current,
                         std::mt19937_64& random) {
  std::string out(durable);
  std::size_t common = std::min(durable.size(), current.size());
  for (std::size_t at = 0; at < common; at += kSectorSize) {
    std::size_t n = std::min(kSectorSize, common - at);
    if (durable.substr(at, n) != current.substr(at, n) && Coin(random))
      out.replace(at, n, current.substr(at, n));
  }
  if (current.size() > durable.size()) {
    std::size_t appended = current.size() - durable.size();
    out.append(current.substr(durable.size(),
                              TornLength(durable.size(), appended, random)));
  } else if (current.size() < durable.size() && Coin(random)) {
    out.resize(current.size());
  }
  return out;
}

}  // namespace murivane::testing::power_cut
