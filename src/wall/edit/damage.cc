/*
 * Grows the span to cover one more change: a smaller row replaces firstRow and firstCol, a change
 * on firstRow can only lower firstCol, and lastRow only grows.
 */
#include "wall/edit/damage.h"

#include <algorithm>

namespace murivane::wall {

void Damage::Add(int row, int col, int last) {
  if (Empty() || row < firstRow) {
    if (Empty()) lastRow = last;
    firstRow = row;
    firstCol = col;
  } else if (row == firstRow) {
    firstCol = std::min(firstCol, col);
  }
  lastRow = std::max(lastRow, last);
}

}  // namespace murivane::wall
