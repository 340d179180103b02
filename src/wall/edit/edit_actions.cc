/*
 * Maps a decoded editor key onto the EditBuffer call that carries it out. Cursor and mode actions
 * are tried first, then text edits. A key that neither recognises goes back to the caller
 * unchanged.
 */
#include "wall/edit/edit_actions.h"

namespace murivane::wall {
namespace {

using A = EditAction;

bool CarryOutCursor(EditBuffer& b, EditAction action) {
  switch (action) {
    case A::kUp:
      b.Up();
      return true;
    case A::kDown:
      b.Down();
      return true;
    case A::kLeft:
      b.Left();
      return true;
    case A::kRight:
      b.Right();
      return true;
    case A::kWordLeft:
      b.WordLeft();
      return true;
    case A::kWordRight:
      b.WordRight();
      return true;
    case A::kHome:
      b.Home();
      return true;
    case A::kEnd:
      b.End();
      return true;
    case A::kTopOfText:
      b.TopOfText();
      return true;
    case A::kEndOfText:
      b.EndOfText();
      return true;
    // Paging and no-effect keys leave the buffer as it is but still count as handled, so CarryOut
    // places the cursor for them.
    case A::kPageUp:
    case A::kPageDown:
    case A::kNoEffect:
      return true;
    case A::kToggleInsert:
      b.ToggleInsert();
      return true;
    case A::kToggleKeypad:
      b.ToggleKeypad();
      return true;
    default:
      return false;
  }
}

bool CarryOutEdit(EditBuffer& b, const EditKey& key) {
  switch (key.action) {
    case A::kType:
      b.Type(key.key);
      return true;
    case A::kBackspace:
      b.Backspace();
      return true;
    case A::kDelete:
      b.Delete();
      return true;
    case A::kDeleteWord:
      b.DeleteWord();
      return true;
    case A::kDeleteLine:
      b.DeleteLine();
      return true;
    case A::kEnter:
      b.Enter();
      return true;
    case A::kFinish:
      b.Finish();
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CarryOut(EditBuffer& buffer, const EditKey& key) {
  // Each helper returns false only from its default branch, so an action both miss skips
  // PlaceCursor and leaves the buffer untouched.
  if (!CarryOutCursor(buffer, key.action) && !CarryOutEdit(buffer, key))
    return false;
  buffer.PlaceCursor();
  return true;
}

}  // namespace murivane::wall
