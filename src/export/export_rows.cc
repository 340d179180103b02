#include "export/export_rows.h"

#include <algorithm>

namespace murivane::exporter {
namespace {

int FirstPostOfRange(const store::PostList& posts, int lastPosts) {
  int count = static_cast<int>(posts.size());
  if (lastPosts == 0) return wall::LastPageStart(posts, count);
  return std::max(1, count - lastPosts + 1);
}

}  // namespace

void ForEachExportRow(
    const wall::WallLists& wall, int lastPosts,
    const std::function<void(int n, store::PostLine& line)>& readLine,
    unsigned emptyChoice,
    const std::function<void(const ExportRow& row)>& row) {
  if (wall.posts.empty()) {
    for (const wall::PageRow& r : wall::EmptyWall(emptyChoice))
      row({r.line, r.footer, nullptr});
    return;
  }
  wall::FooterRules rules = wall::RulesForExport(wall.settings);
  int count = static_cast<int>(wall.posts.size());
  store::PostLine line;
  for (int n = FirstPostOfRange(wall.posts, lastPosts); n <= count; ++n) {
    const store::PostHeader& post = wall.posts[static_cast<std::size_t>(n - 1)];
    for (int i = 0; i < wall::ShownLines(post); ++i) {
      readLine(post.firstLine + i, line);
      wall::BlankControls(line);
      row({line, false, &post});
    }
    row({wall::FooterRow(post, wall, rules), true, &post});
  }
}

}  // namespace murivane::exporter
