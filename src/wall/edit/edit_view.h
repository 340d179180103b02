// The full-screen face of the graffiti editor: draws the model's lines
// through the door kit and runs the key loop.
#pragma once

#include <string_view>

#include "doorkit/door_kit.h"
#include "store/records.h"
#include "wall/edit/edit_buffer.h"
#include "wall/edit/edit_keys.h"

namespace murivane::wall {

class EditLines {
 public:
  EditLines(doorkit::DoorKit& kit, EditBuffer& buffer,
            const store::UserRecord& user)
      : kit_(kit), buffer_(buffer), user_(user) {}

  // Runs the editor until the caller finishes or throws the text away;
  // returns true when it was thrown away. The buffer keeps the text.
  bool Run();

  // Draws lines from (col, row) on, each in the colour in effect at its
  // first drawn character.
  void RedrawFrom(int col, int row);
  // Draws what the model reports as changed and erases what lies behind.
  void Redraw(const Damage& damage);
  // Puts the cursor on the screen and the drawing colour at the cursor.
  void PlaceCursor();

 private:
  void DrawPart(int col, int row);
  void Answer(EditAction action);

  doorkit::DoorKit& kit_;
  EditBuffer& buffer_;
  const store::UserRecord& user_;
};

}  // namespace murivane::wall
