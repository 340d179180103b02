// Writing a new graffiti or changing one: the frame with its legend or help
// text, the editor, the closing questions and the post stored.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "doorkit/door_kit.h"
#include "store/wall_data.h"
#include "wall/edit/edit_buffer.h"

namespace murivane::wall {

class GraffitiWriter {
 public:
  GraffitiWriter(doorkit::DoorKit& kit, store::WallData& wall)
      : kit_(kit), wall_(wall) {}

  // The whole of writing (or, when `editing`, changing post `postNumber`):
  // composing, the closing questions and storing it.
  void Write(bool editing, int postNumber);

  // The frame, the lines of `post` when there is one, and the editor.
  // Returns the text as it was finished, or none when the caller threw it
  // away.
  std::optional<EditBuffer> Compose(const store::PostRef* post);

 private:
  int GraffitiLines();
  void ShowLegend(const store::UserRecord& me);
  void ShowEditHelp(const store::UserRecord& me, bool editing, int maxLines);
  void LoadPostLines(const store::PostRef& post, EditBuffer& buffer,
                     int maxLines);
  void NothingToSave();
  void StoreChangedPost(const store::PostRef& post,
                        const std::vector<store::PostLine>& lines);
  void StoreNewPost(const std::vector<store::PostLine>& lines, bool anonymous);

  doorkit::DoorKit& kit_;
  store::WallData& wall_;
};

}  // namespace murivane::wall
