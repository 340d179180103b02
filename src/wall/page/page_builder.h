// Pages of the wall: the posts that fit on one screen, each followed by its
// footer row, and the rules for where the last and the previous page start.
// Pure: the lines come from a reader, the choice of empty-wall text from the
// caller.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "wall/page/footer.h"

namespace murivane::wall {

struct PageRow {
  store::PostLine line;
  bool footer = false;
  bool operator==(const PageRow&) const = default;
};

using PageLines = std::vector<PageRow>;

// Reads record n (from 1) of MsgTxt.Dat.
using LineReader = std::function<store::PostLine(int n)>;

constexpr int kPageRows = 20;
// The most lines of one post shown on a page; longer posts exist only in
// damaged or foreign data.
constexpr int kMaxShownLines = 20;

inline constexpr std::array<std::string_view, 5> kEmptyWallTexts = {
    "Hey man, where's the Grafitti?",
    "Grafitti, Grafitti, my kingdom for some Grafitti.",
    "This space unintentionally left blank.",
    "Who? What? When? Where's the Grafitti?",
    "Would someone write something here before I go blind.",
};

// A post line as pages and bulletins show it: terminal controls in its text
// (from another BBS or a damaged file) blanked, its colours unchanged.
void BlankControls(store::PostLine& line);

// The lines a post shows: its line count, at most kMaxShownLines, none for a
// reversed range.
int ShownLines(const store::PostHeader& post);

// The two rows of a wall without posts: the text kEmptyWallTexts[choice % 5]
// and the footer of "The System".
PageLines EmptyWall(unsigned choice);

// Fills a page from post `start` (from 1) and advances `start` past the
// posts put on it, lines and footers with their controls blanked. The first
// post is always taken; further posts while the page stays within 20 rows. No
// posts gives the empty wall.
PageLines BuildPage(int& start, const WallLists& wall, const FooterRules& rules,
                    const LineReader& lines, unsigned emptyChoice);

// The first post of the last page: the posts at the end that need at most
// 20 rows (lines + footer each), the last post always. 0 for no posts.
int LastPageStart(const store::PostList& posts, int count);

// Where the page before the page starting at post `start` (> 1) starts.
int PreviousPageStart(const store::PostList& posts, int start);

}  // namespace murivane::wall
