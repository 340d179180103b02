// The rows of an exported wall, in the order every output shows them: for
// each post of the range its lines and then its footer row; for a wall
// without posts one of the empty-wall texts and the footer of "The System".
// Pure: the lines come from a reader, the choice of empty-wall text from the
// caller.
#pragma once

#include <functional>

#include "store/records.h"
#include "wall/page/page_builder.h"

namespace murivane::exporter {

struct ExportRow {
  const store::PostLine& line;
  bool footer = false;  // a footer row; the screens indent the other rows
  // The post the row belongs to; none on the empty wall.
  const store::PostHeader* post = nullptr;
};

// Calls `row` for every row of the wall in the range (the last page, or the
// last `lastPosts` posts). Post lines are read with `readLine` into a line
// that is reused.
void ForEachExportRow(
    const wall::WallLists& wall, int lastPosts,
    const std::function<void(int n, store::PostLine& line)>& readLine,
    unsigned emptyChoice, const std::function<void(const ExportRow& row)>& row);

}  // namespace murivane::exporter
