#include "store/post_matching.h"

#include <algorithm>

namespace murivane::store {

PostMapping::PostMapping(std::span<const PostKey> before,
                         std::span<const PostKey> after) {
  kept_.assign(before.size() + 1, 0);
  std::size_t j = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    bool kept = j < after.size() && before[i] == after[j];
    if (kept) ++j;
    kept_[i + 1] = kept_[i] + (kept ? 1 : 0);
  }
}

int PostMapping::Last(int last) const {
  int n = std::clamp(last, 0, static_cast<int>(kept_.size()) - 1);
  return kept_[static_cast<std::size_t>(n)];
}

int PostMapping::First(int first) const {
  if (first < 1) return first;
  return Last(first - 1) + 1;
}

}  // namespace murivane::store
