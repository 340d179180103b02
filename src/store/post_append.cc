#include "store/post_append.h"

#include <limits>
#include <vector>

namespace murivane::store {

std::pair<std::int16_t, std::int16_t> AppendPostLines(
    SharedFile& file, std::span<const PostLine> lines) {
  std::uint64_t first = file.RecordCount() + 1;
  std::uint64_t last = first + lines.size() - 1;
  if (lines.empty() || last > std::numeric_limits<std::int16_t>::max())
    throw base::RunTimeError(201, "post lines out of range");
  std::vector<std::uint8_t> bytes(lines.size() * kPostLineSize);
  for (std::size_t i = 0; i < lines.size(); ++i)
    Encode(lines[i],
           std::span(bytes).subspan(i * kPostLineSize, kPostLineSize));
  file.WriteRecord(first - 1, bytes);
  return {static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)};
}

}  // namespace murivane::store
