#include "store/edited_posts.h"

namespace murivane::store {
namespace {

constexpr std::size_t kBefore = 0, kDate = 8, kOrigin = 14;
static_assert(kOrigin + 6 == kEditEntrySize);

}  // namespace

void Encode(const EditEntry& r, MutableBytes out) {
  base::PutU64(out, kBefore, r.before);
  base::PutU16(out, kDate, r.date.year);
  base::PutU16(out, kDate + 2, r.date.month);
  base::PutU16(out, kDate + 4, r.date.day);
  base::PutI16(out, kOrigin, r.origin.zone);
  base::PutI16(out, kOrigin + 2, r.origin.net);
  base::PutI16(out, kOrigin + 4, r.origin.node);
}

void Decode(Bytes in, EditEntry& r) {
  r.before = base::GetU64(in, kBefore);
  r.date = {base::GetU16(in, kDate), base::GetU16(in, kDate + 2),
            base::GetU16(in, kDate + 4)};
  r.origin = {base::GetI16(in, kOrigin), base::GetI16(in, kOrigin + 2),
              base::GetI16(in, kOrigin + 4)};
}

}  // namespace murivane::store
