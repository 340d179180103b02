// What the editor's model changed on the screen since it was last drawn:
// the actions record it, the view draws that part again.
#pragma once

namespace murivane::wall {

// What must be drawn again: lines firstRow..lastRow, the first of them from
// column firstCol, the others whole. Empty when lastRow is 0.
struct Damage {
  int firstRow = 0;
  int firstCol = 0;
  int lastRow = 0;
  bool Empty() const { return lastRow == 0; }
  void Add(int row, int col, int last);
  bool operator==(const Damage&) const = default;
};

}  // namespace murivane::wall
