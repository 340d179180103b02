#include "wall/edit_view.h"

#include <algorithm>
#include <string>

#include "wall/edit_actions.h"
#include "wall/edit_keys.h"
#include "wall/line_mode_editor.h"
#include "wall/pickers.h"

namespace murivane::wall {
namespace {

void SetColourByte(doorkit::DoorKit& kit, std::uint8_t colour) {
  kit.SetColours(colour & 15, colour >> 4);
}

}  // namespace

void ShowColouredText(doorkit::DoorKit& kit, std::string_view text,
                      std::string_view colours) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto colour = i < colours.size() ? static_cast<std::uint8_t>(colours[i])
                                     : store::kKeepColour;
    if (colour == store::kKeepColour) continue;
    if (i > run) kit.ShowText(text.substr(run, i - run));
    SetColourByte(kit, colour);
    run = i;
  }
  if (run < text.size()) kit.ShowText(text.substr(run));
}

bool AskYesNo(doorkit::DoorKit& kit, int colour, std::string_view prompt,
              bool byDefault) {
  const bool boxed = kit.session().FullScreen();
  const int length = static_cast<int>(prompt.size());
  const int x1 = 38 - length / 2;
  const int x2 = x1 + length + 4;
  if (boxed) {
    const auto inner = static_cast<std::size_t>(x2 - x1 - 1);
    kit.SetColours(8, 7);
    kit.SaveRegion(x1, 12, x2, 14);
    kit.MoveCursor(x1, 12);
    kit.ShowText("\xDB" + std::string(inner, '\xDF') + "\xDB");
    kit.MoveCursor(x1, 13);
    kit.ShowText("\xDD" + std::string(inner, ' ') + "\xDE");
    kit.MoveCursor(x1, 14);
    kit.ShowText("\xDB" + std::string(inner, '\xDC') + "\xDB");
    kit.SetFore(colour);
    kit.MoveCursor(x1 + 3, 13);
  }
  kit.ShowText(prompt);
  const std::uint8_t key = kit.GetKeyFrom("YN \r", true);
  kit.ShowLine(doorkit::CharText(key));
  if (boxed) kit.RestoreRegion();
  return key == 'Y' || (byDefault && key != 'N');
}

bool EditLines::Run() {
  // Without cursor addressing the text is edited a line at a time.
  if (!kit_.session().FullScreen())
    return LineModeEditor(kit_, buffer_, user_).Run();
  const CommandKeys commands{user_.foreKey, user_.backKey, user_.specialKey};
  const std::string accepted = AcceptedEditKeys(commands);
  buffer_.Start();
  PlaceCursor();
  while (buffer_.state().outcome == EditOutcome::kEditing) {
    const std::uint8_t key = kit_.GetKeyFrom(accepted, false);
    const EditKey edit = MapEditKey(key, buffer_.state().keypadMode, commands,
                                    [this] { return kit_.GetKey(); });
    if (!CarryOut(buffer_, edit)) Answer(edit.action);
    Redraw(buffer_.TakeDamage());
    PlaceCursor();
  }
  return buffer_.state().outcome == EditOutcome::kThrownAway;
}

// The actions the model leaves to the screen.
void EditLines::Answer(EditAction action) {
  const EditorState& s = buffer_.state();
  const int col = s.col;
  const int row = s.row;
  switch (action) {
    case EditAction::kAskThrowAway:
      if (AskYesNo(kit_, 4, "Throw this away(Y/n)? ", true))
        buffer_.ThrowAway();
      return;
    case EditAction::kPickForeground:
      if (const auto fore = ChooseForeground(kit_, s))
        buffer_.PickForeground(*fore);
      break;
    case EditAction::kPickBackground:
      if (const auto back = ChooseBackground(kit_, s))
        buffer_.PickBackground(*back);
      break;
    case EditAction::kPickSpecial:
      if (const auto ch = ChooseSpecial(kit_, s)) {
        buffer_.Type(*ch);
        buffer_.PlaceCursor();
      }
      break;
    default:
      kit_.Beep();  // an unknown key
      return;
  }
  // The text under the menu is back; draw what the choice changed, or the
  // text from the cursor on when nothing changed.
  const Damage damage = buffer_.TakeDamage();
  if (damage.Empty())
    RedrawFrom(col, row);
  else
    Redraw(damage);
}

void EditLines::DrawPart(int col, int row) {
  const EditorState& s = buffer_.state();
  const std::string& text = buffer_.Text(row);
  const std::string& colours = buffer_.Colours(row);
  const auto from = static_cast<std::size_t>(col - 1);
  kit_.MoveCursor(col + 3, s.top + row);
  SetColourByte(kit_, buffer_.ColourInEffect(col, row));
  if (from < text.size())
    ShowColouredText(
        kit_, std::string_view(text).substr(from),
        std::string_view(colours).substr(std::min(from, colours.size())));
}

void EditLines::RedrawFrom(int col, int row) {
  const int last = buffer_.RedrawEnd(col, row);
  for (int r = row; r <= last; ++r) DrawPart(r == row ? col : 1, r);
}

void EditLines::Redraw(const Damage& damage) {
  if (damage.Empty()) return;
  for (int r = damage.firstRow; r <= damage.lastRow; ++r) {
    DrawPart(r == damage.firstRow ? damage.firstCol : 1, r);
    // What the line no longer holds is erased.
    kit_.SetBack(0);
    kit_.ClearToEnd();
  }
}

void EditLines::PlaceCursor() {
  const EditorState& s = buffer_.state();
  kit_.MoveCursor(s.col + 3, s.top + s.row);
  SetColourByte(kit_, buffer_.ColourAtCursor());
}

}  // namespace murivane::wall
