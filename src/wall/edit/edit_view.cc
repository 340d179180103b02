#include "wall/edit/edit_view.h"

#include <algorithm>
#include <string>

#include "wall/edit/edit_actions.h"
#include "wall/edit/edit_keys.h"
#include "wall/edit/line_mode_editor.h"
#include "wall/edit/pickers.h"
#include "wall/screen/coloured_text.h"
#include "wall/screen/yes_no.h"

namespace murivane::wall {

bool EditLines::Run() {
  // Without cursor addressing the text is edited a line at a time.
  if (!kit_.session().FullScreen())
    return LineModeEditor(kit_, buffer_, user_).Run();
  const CommandKeys commands{user_.foreKey, user_.backKey, user_.specialKey};
  const std::string accepted = AcceptedEditKeys(commands);
  const std::string scans = AcceptedEditScans();
  buffer_.Start();
  PlaceCursor();
  while (buffer_.state().outcome == EditOutcome::kEditing) {
    const doorkit::Key key = kit_.GetKeyOrExtended(accepted, false, scans);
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
