#include "wall/page/page_builder.h"

#include <algorithm>

#include "base/terminal_text.h"

namespace murivane::wall {
namespace {

int RowsOf(const store::PostList& posts, int n) {
  return ShownLines(posts[static_cast<std::size_t>(n - 1)]) + 1;
}

}  // namespace

void BlankControls(store::PostLine& line) {
  base::BlankTerminalControls(line.text);
}

int ShownLines(const store::PostHeader& post) {
  return std::clamp(post.lastLine - post.firstLine + 1, 0, kMaxShownLines);
}

PageLines EmptyWall(unsigned choice) {
  std::string text(kEmptyWallTexts[choice % kEmptyWallTexts.size()]);
  std::string colours = FitColours("\x0E", text.size());
  return {{{text, colours}, false},
          {FrameFooter("The System", FitColours("\x0C", 10)), true}};
}

PageLines BuildPage(int& start, const WallLists& wall, const FooterRules& rules,
                    const LineReader& lines, unsigned emptyChoice) {
  const int count = static_cast<int>(wall.posts.size());
  if (count == 0) return EmptyWall(emptyChoice);
  start = std::max(start, 1);
  PageLines page;
  while (start <= count) {
    const store::PostHeader& post =
        wall.posts[static_cast<std::size_t>(start - 1)];
    if (!page.empty() &&
        static_cast<int>(page.size()) + RowsOf(wall.posts, start) > kPageRows)
      break;
    for (int i = 0; i < ShownLines(post); ++i) {
      page.push_back({lines(post.firstLine + i), false});
      BlankControls(page.back().line);
    }
    page.push_back({FooterRow(post, wall, rules), true});
    ++start;
  }
  return page;
}

int LastPageStart(const store::PostList& posts, int count) {
  if (count <= 0) return 0;
  int start = count;
  int rows = RowsOf(posts, count);
  while (start > 1 && rows + RowsOf(posts, start - 1) <= kPageRows) {
    --start;
    rows += RowsOf(posts, start);
  }
  return start;
}

int PreviousPageStart(const store::PostList& posts, int start) {
  int a = std::min(start, static_cast<int>(posts.size()) + 1);
  if (a <= 1) return 1;
  int total = 0;
  do {
    --a;
    total += RowsOf(posts, a);
  } while (a > 1 && total <= kPageRows + 1);
  if (total >= kPageRows + 1) ++a;
  return a;
}

}  // namespace murivane::wall
