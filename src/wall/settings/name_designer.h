// Designing a coloured name with the one-line editor: a caller's signature
// (the alias shown under his posts) and this BBS's name (shown with posts
// that travel to other BBSs). A name another user or BBS already has, by
// its letters and digits, is refused.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "doorkit/door_kit.h"
#include "store/wall_data.h"

namespace murivane::wall {

class NameDesigner {
 public:
  NameDesigner(doorkit::DoorKit& kit, store::WallData& wall)
      : kit_(kit), wall_(wall) {}

  // Designs `user`'s signature (an entry of the user list); the record is
  // written back with the session.
  void CustomizeSignature(store::UserRecord& user);
  // Designs this BBS's name and stores it at once in SysInfo.Dat, Sig.Dat
  // and the queue.
  void CustomizeBbsName();

 private:
  void ShowNameHelp(bool bbs, const store::UserRecord& keys);
  std::optional<store::PostLine> EditName(
      bool bbs, const store::UserRecord& keys, const store::PostLine& name,
      const std::function<bool(std::string_view)>& clashes);
  bool ConfirmName(bool bbs, const std::optional<store::PostLine>& name);

  doorkit::DoorKit& kit_;
  store::WallData& wall_;
};

}  // namespace murivane::wall
