#include "store/record_merge.h"

#include <tuple>

namespace murivane::store {
namespace {

// Takes the program's value of the field (or fields) `get` names when the
// program changed it.
template <class Record, class Get>
void Take(const Record& base, const Record& mine, Record& out, Get get) {
  if (get(mine) != get(base)) get(out) = get(mine);
}

}  // namespace

UserRecord MergeUser(const UserRecord& base, const UserRecord& mine,
                     const UserRecord& theirs) {
  UserRecord out = theirs;
  auto take = [&](auto get) { Take(base, mine, out, get); };
  take([](auto& u) -> auto& { return u.name; });
  take([](auto& u) { return std::tie(u.signature, u.signatureColours); });
  take([](auto& u) -> auto& { return u.lastOn; });
  take([](auto& u) -> auto& { return u.access; });
  take([](auto& u) -> auto& { return u.foreKey; });
  take([](auto& u) -> auto& { return u.backKey; });
  take([](auto& u) -> auto& { return u.specialKey; });
  take([](auto& u) -> auto& { return u.defaultFore; });
  take([](auto& u) -> auto& { return u.defaultBack; });
  take([](auto& u) -> auto& { return u.showDates; });
  take([](auto& u) -> auto& { return u.showAddress; });
  take([](auto& u) -> auto& { return u.lastRead; });
  return out;
}

SystemSettings MergeSettings(const SystemSettings& base,
                             const SystemSettings& mine,
                             const SystemSettings& theirs) {
  SystemSettings out = theirs;
  auto take = [&](auto get) { Take(base, mine, out, get); };
  take([](auto& s) -> auto& { return s.reserved; });
  take([](auto& s) -> auto& { return s.maxPosts; });
  for (std::size_t level = 0; level < base.linesPerLevel.size(); ++level)
    take([level](auto& s) -> auto& { return s.linesPerLevel[level]; });
  take([](auto& s) -> auto& { return s.keepPostDays; });
  take([](auto& s) -> auto& { return s.keepUserDays; });
  take([](auto& s) -> auto& { return s.showDates; });
  take([](auto& s) -> auto& { return s.allowAnonymous; });
  take([](auto& s) -> auto& { return s.showRealNames; });
  take([](auto& s) -> auto& { return s.echoOn; });
  take([](auto& s) -> auto& { return s.ownSignature.date; });
  take([](auto& s) -> auto& { return s.ownSignature.address; });
  take([](auto& s) {
    return std::tie(s.ownSignature.bbsName, s.ownSignature.bbsNameColours);
  });
  take([](auto& s) -> auto& { return s.maintDate; });
  return out;
}

}  // namespace murivane::store
