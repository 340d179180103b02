#include "wall/settings/name_designer.h"

#include "store/own_signature.h"
#include "wall/edit/edit_view.h"
#include "wall/screen/coloured_text.h"
#include "wall/screen/colours.h"
#include "wall/screen/yes_no.h"
#include "wall/settings/name_key.h"

namespace murivane::wall {
namespace {

constexpr int kNameRow = 6;
constexpr int kNameColumn = 4;
constexpr std::size_t kNameLength = 30;

}  // namespace

void NameDesigner::ShowNameHelp(bool bbs, const store::UserRecord& keys) {
  kit_.ShowLine("");
  kit_.ShowLine("");
  kit_.ClearScreen();
  kit_.SetColours(2, 0);
  kit_.ShowLine(bbs ? "Customize your BBS name at the prompt, with up to 30 "
                      "characters.  Use standard"
                    : "Customize your name at the prompt, with up to 30 "
                      "characters.  Use standard");
  kit_.ShowLine(
      "cursor controls or press Ctrl-N and use the numeric keypad for "
      "editing.");
  Piece(kit_, 2, 0, "Press ");
  Piece(kit_, 12, 0, doorkit::CharText(keys.foreKey));
  Piece(kit_, 2, 0, " to change the ");
  Piece(kit_, 3, 0, "Text Color,");
  Piece(kit_, 2, 0, "  press ");
  Piece(kit_, 12, 0, doorkit::CharText(keys.backKey));
  Piece(kit_, 2, 0, " to change the ");
  Piece(kit_, 0, 6, "Background Color,");
  kit_.ShowLine("");
  Piece(kit_, 2, 0, "press ");
  Piece(kit_, 12, 0, doorkit::CharText(keys.specialKey));
  Piece(kit_, 2, 0, " to add ");
  Piece(kit_, 3, 0, "\xAESpecial Characters\xAF");
  Piece(kit_, 2, 0, " & press Ctrl-Y to Clear current signature.");
  kit_.ShowLine("");
  kit_.ShowLine("");
  kit_.MoveCursor(1, kNameRow);
  Piece(kit_, 3, 0, ">");
  Piece(kit_, 14, 0, "\xAF");
}

// Runs the editor on `name` until the text is free by `clashes` or thrown
// away. Returns the new text and colours, or none.
std::optional<store::PostLine> NameDesigner::EditName(
    bool bbs, const store::UserRecord& keys, const store::PostLine& name,
    const std::function<bool(std::string_view)>& clashes) {
  const bool lineMode = !kit_.session().FullScreen();
  for (;;) {
    EditBuffer buffer(kNameWidth, 1,
                      static_cast<std::uint8_t>((keys.defaultBack & 7) * 16 +
                                                (keys.defaultFore & 15)));
    kit_.MoveCursor(kNameColumn, kNameRow);
    if (!lineMode) {
      buffer.SetLine(1, name.text, name.colours);
      ShowColouredText(kit_, name.text, name.colours);
      kit_.SetBack(0);
      kit_.ClearToEnd();
      kit_.MoveCursor(kNameColumn, kNameRow);
    } else {
      kit_.ClearToEnd();
    }
    if (EditLines(kit_, buffer, keys).Run()) return std::nullopt;
    store::PostLine edited{buffer.Text(1), buffer.Colours(1)};
    if (!clashes(edited.text)) return edited;
    kit_.SetColours(12, 0);
    kit_.ShowLine("");
    kit_.MoveCursor(1, 8);
    kit_.ShowText(bbs ? "That BBS Name is in use.  Please choose another."
                      : "That alias is in use.  Please choose another.");
    kit_.PauseTenths(20);
  }
}

// Asks whether to keep the designed name; clears the screen either way.
bool NameDesigner::ConfirmName(bool bbs,
                               const std::optional<store::PostLine>& name) {
  const bool keep =
      name && AskYesNo(kit_, 9,
                       bbs ? "Make this your BBS's new signature(Y/n)? "
                           : "Make this your new signature(Y/n)? ",
                       true);
  kit_.ShowLine("");
  kit_.ShowLine("");
  kit_.SetColours(3, 0);
  kit_.ClearScreen();
  return keep;
}

// The user's own name field and old signature never clash; every other
// user's name and signature do. `user` may be his entry of the list or a
// copy of it (the user editor edits one): his entry is the one of his
// name, by which every record is found.
void NameDesigner::CustomizeSignature(store::UserRecord& user) {
  ShowNameHelp(false, user);
  auto clashes = [&](std::string_view text) {
    const std::string key = NameKey(text);
    for (const store::UserRecord& other : wall_.users) {
      if (&other == &user || other.name == user.name) continue;
      if (NameKey(other.name) == key || NameKey(other.signature) == key)
        return true;
    }
    return false;
  };
  std::optional<store::PostLine> name =
      EditName(false, user, {user.signature, user.signatureColours}, clashes);
  if (!ConfirmName(false, name)) return;
  user.signature = name->text.substr(0, kNameLength);
  user.signatureColours = name->colours.substr(0, kNameLength);
}

// Another BBS is one whose address differs in any word; a record with this
// BBS's own address is its old name.
void NameDesigner::CustomizeBbsName() {
  store::BbsSignature& own = wall_.settings.ownSignature;
  ShowNameHelp(true, *wall_.CurrentUser());
  auto clashes = [&](std::string_view text) {
    const std::string key = NameKey(text);
    for (const store::BbsSignature& other : wall_.signatures)
      if (other.address != own.address && NameKey(other.bbsName) == key)
        return true;
    return false;
  };
  std::optional<store::PostLine> name = EditName(
      true, *wall_.CurrentUser(), {own.bbsName, own.bbsNameColours}, clashes);
  if (!ConfirmName(true, name)) return;
  own.bbsName = name->text.substr(0, kNameLength);
  own.bbsNameColours = name->colours.substr(0, kNameLength);
  own.date = wall_.today();
  store::StoreOwnSignature(wall_.dataDir(), own);
  wall_.Refresh();
}

}  // namespace murivane::wall
