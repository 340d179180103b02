// The wall as the caller reads it: pages of posts with their footers,
// paging forward and back, and reading from a chosen post.
#pragma once

#include <random>

#include "doorkit/door_kit.h"
#include "store/wall_data.h"
#include "wall/page/page_builder.h"

namespace murivane::wall {

class WallView {
 public:
  // `random` picks the text of an empty wall.
  WallView(doorkit::DoorKit& kit, store::WallData& wall, std::mt19937& random)
      : kit_(kit), wall_(wall), random_(random) {}

  // `start` (and `current`, another post number the caller keeps) follow
  // their posts when the lists are read again.
  PageLines BuildPage(int& start, int* current = nullptr);
  void ShowPage(int& start, int* current = nullptr);
  // Pages from post `first` until the caller leaves or the wall ends.
  void ViewWall(int first);
  // Asks for the post to start from, then pages from there.
  void ReadFromNumber();

 private:
  void ShowColouredLine(std::string_view text, std::string_view colours);
  void ViewPrompt(int current, int next, bool forward);
  std::uint8_t PagingKey();

  doorkit::DoorKit& kit_;
  store::WallData& wall_;
  std::mt19937& random_;
};

}  // namespace murivane::wall
