#include "wall/page/page_builder.h"

#include <gtest/gtest.h>

namespace murivane::wall {
namespace {

using store::PostHeader;
using store::PostLine;

const std::string kBar = "\xC4";

std::string Bars(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kBar;
  return s;
}

struct Wall {
  store::SystemSettings settings = store::NewSettings({2026, 12, 15});
  store::UserList users;
  store::PostList posts;
  store::SignatureList signatures;
  WallLists lists() { return {settings, users, posts, signatures}; }

  void AddPosts(std::initializer_list<int> lineCounts) {
    for (int lines : lineCounts) {
      PostHeader h;
      h.author = 1;
      h.firstLine = static_cast<std::int16_t>(
          posts.empty() ? 1 : posts.back().lastLine + 1);
      h.lastLine = static_cast<std::int16_t>(h.firstLine + lines - 1);
      posts.push_back(h);
    }
  }
};

store::UserRecord Author(std::string name, std::string signature,
                         std::string colours) {
  store::UserRecord u;
  u.name = std::move(name);
  u.signature = std::move(signature);
  u.signatureColours = std::move(colours);
  return u;
}

PostLine ReadLine(int n) { return {"line " + std::to_string(n), "\x07"}; }

TEST(Footer, LayoutAndColours) {
  Wall w;
  w.users = {Author("Ann Smith", "Annie", "\x0E\xFF\x1C\xFF\xFF")};
  w.settings.ownSignature.address = {1, 218, 100};
  w.signatures = {{{}, {1, 218, 7}, "Far BBS", "\x0B\xFF\xFF\xFF\xFF\xFF\xFF"}};
  PostHeader post;
  post.author = 1;
  post.date = {1996, 2, 1};
  post.origin = {1, 218, 7};

  struct Case {
    FooterRules rules;
    std::uint8_t anonymous;
    std::string name, nameColours;
  };
  const std::string at = " @ Far BBS",
                    atColours = std::string("\x01\xFF\xFF\x0B") +
                                std::string(6, '\xFF');
  const std::string on = " on 2/1/96",
                    onColours = "\x01\xFF\xFF\x0F\xFF\xFF\xFF\xFF\xFF\xFF";
  const Case cases[] = {
      {{false, false, false}, 0, "Annie", "\x0E\xFF\x1C\xFF\xFF"},
      {{false, true, true},
       0,
       "Annie" + at + on,
       "\x0E\xFF\x1C\xFF\xFF" + atColours + onColours},
      {{false, false, false}, 1, "Anonymous", "\x0C" + std::string(8, '\xFF')},
      {{true, false, false},
       1,
       "Ann Smith aka Anonymous",
       "\x0E" + std::string(8, '\xFF') + "\x05\xFF\xFF\xFF\xFF\x0C" +
           std::string(8, '\xFF')},
  };
  for (const Case& c : cases) {
    post.anonymous = c.anonymous;
    PostLine row = FooterRow(post, w.lists(), c.rules);
    std::string head = "\xAF " + c.name;
    std::size_t bars = 75 - head.size();
    EXPECT_EQ(row.text, Bars(bars) + head + " \xAE" + kBar + kBar) << c.name;
    EXPECT_EQ(row.colours, "\x0F\xFF" + std::string(bars, '\xFF') +
                               c.nameColours + "\x0F\xFF\xFF\xFF")
        << c.name;
    EXPECT_EQ(row.text.size(), 79u);
  }
}

TEST(Footer, AddressRules) {
  Wall w;
  w.users = {Author("A", "A", "\x0E")};
  PostHeader post;
  post.author = 1;
  post.date = {2005, 11, 30};
  FooterRules all{false, true, true};
  auto text = [&] { return FooterRow(post, w.lists(), all).text; };
  w.settings.ownSignature.address = {2, 5, 1};
  post.origin = {-1, 0, 0};  // written here
  EXPECT_EQ(text().find(" @ "), std::string::npos);
  post.origin = {2, 250, 17};  // no entry in Sig.Dat
  EXPECT_NE(text().find("A @ 2:250/17 on 11/30/5 "), std::string::npos);
  w.settings.ownSignature.address = {-1, -1, -1};  // our own address unset
  EXPECT_EQ(text().find(" @ "), std::string::npos);
  EXPECT_EQ(RulesForExport(w.settings).realNames, false);
  store::UserRecord sysop = Author("S", "S", "");
  sysop.access = store::kSysop;
  sysop.showDates = 0;
  w.settings.showRealNames = 1;
  w.settings.showDates = 1;
  FooterRules viewer = RulesForViewer(w.settings, sysop);
  EXPECT_TRUE(viewer.realNames);
  EXPECT_FALSE(viewer.dates);
}

TEST(Footer, LongNamesAndDamagedRecordsStayWithinTheRow) {
  Wall w;
  w.users = {Author(std::string(30, 'n'), std::string(30, 's'),
                    "\x0E")};  // short colours
  w.signatures = {{{}, {3, 3, 3}, std::string(30, 'b'), ""}};
  w.settings.ownSignature.address = {1, 1, 1};
  PostHeader post;
  post.author = 1;
  post.origin = {3, 3, 3};
  PostLine row = FooterRow(post, w.lists(), {true, true, true});
  EXPECT_EQ(row.text.size(), 80u);
  EXPECT_EQ(row.colours.size(), 80u);
  post.author = 9;  // not a user
  row = FooterRow(post, w.lists(), {true, true, true});
  EXPECT_NE(row.text.find("Unknown"), std::string::npos);
  EXPECT_EQ(row.colours.size(), row.text.size());
}

// Names, BBS names and post text from data files and other BBSs reach
// terminals and bulletins only with their terminal controls blanked; the
// CP437 pictures below 0x20 stay, and so do the colours.
TEST(Page, TerminalControlsFromTheDataAreBlanked) {
  const std::string hostile = "\x1B]0;owned\a\x1B[2J\b\f";
  const std::string blanked = " ]0;owned  [2J  ";
  Wall w;
  w.users = {Author("A", "Ev" + hostile, "\x0E")};
  w.signatures = {{{}, {2, 2, 2}, "BBS" + hostile, "\x0B"}};
  w.settings.ownSignature.address = {1, 1, 1};
  w.AddPosts({1});
  w.posts[0].origin = {2, 2, 2};
  const std::string text = "\x10 graffiti" + hostile + "\x1E";
  auto lines = [&](int) { return PostLine{text, "\x0C\xFF\x1A"}; };
  int start = 1;
  PageLines page = BuildPage(start, w.lists(), {false, true, false}, lines, 0);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].line.text, "\x10 graffiti" + blanked + "\x1E");
  EXPECT_EQ(page[0].line.colours, "\x0C\xFF\x1A");
  EXPECT_NE(page[1].line.text.find("Ev" + blanked + " @ BBS" + blanked),
            std::string::npos)
      << page[1].line.text;
  EXPECT_EQ(page[1].line.colours.size(), page[1].line.text.size());
}

TEST(Page, EmptyWall) {
  Wall w;
  int start = 1;
  PageLines page = BuildPage(start, w.lists(), {}, ReadLine, 7);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].line.text, kEmptyWallTexts[2]);
  EXPECT_EQ(page[0].line.colours,
            "\x0E" + std::string(page[0].line.text.size() - 1, '\xFF'));
  EXPECT_FALSE(page[0].footer);
  EXPECT_TRUE(page[1].footer);
  EXPECT_EQ(page[1].line.text,
            Bars(75 - 12) + "\xAF The System \xAE" + kBar + kBar);
  EXPECT_EQ(page[1].line.colours, "\x0F\xFF" + std::string(63, '\xFF') +
                                      "\x0C" + std::string(9, '\xFF') +
                                      "\x0F\xFF\xFF\xFF");
  EXPECT_EQ(start, 1);
}

TEST(Page, FillsUpToTwentyRows) {
  Wall w;
  w.users = {Author("A", "A", "\x0E")};
  w.AddPosts({3, 3, 3, 3, 3, 3, 3});
  int start = 1;
  PageLines page = BuildPage(start, w.lists(), {}, ReadLine, 0);
  EXPECT_EQ(page.size(), 20u);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(page[0].line.text, "line 1");
  EXPECT_EQ(page[4].line.text, "line 4");
  EXPECT_TRUE(page[3].footer);
  page = BuildPage(start, w.lists(), {}, ReadLine, 0);
  EXPECT_EQ(page.size(), 8u);
  EXPECT_EQ(start, 8);
}

TEST(Page, LongPostsAndDamagedRanges) {
  Wall w;
  w.users = {Author("A", "A", "\x0E")};
  w.AddPosts({2, 20, 1});
  int start = 2;
  EXPECT_EQ(BuildPage(start, w.lists(), {}, ReadLine, 0).size(), 21u);  // alone
  EXPECT_EQ(start, 3);
  w.posts[0].lastLine = 30000;  // damaged: shown with its first 20 lines
  w.posts[1].lastLine = 0;      // reversed: only the footer
  start = 1;
  PageLines page = BuildPage(start, w.lists(), {}, ReadLine, 0);
  EXPECT_EQ(page.size(), 21u);
  EXPECT_EQ(start, 2);
  page = BuildPage(start, w.lists(), {}, ReadLine, 0);
  EXPECT_EQ(page.size(), 3u);
  EXPECT_TRUE(page[0].footer);
}

TEST(Page, LastAndPreviousPageStarts) {
  struct Case {
    std::vector<int> lines;
    int last;
    std::vector<std::pair<int, int>> previous;  // start -> previous start
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{3, 3, 3, 3, 3, 3, 3}, 3, {{6, 1}, {3, 1}, {2, 1}}},
      {{1, 20}, 2, {{2, 1}}},
      {{20, 1}, 2, {{2, 2}}},  // post 1 alone needs 21 rows
      {{19, 1}, 2, {{2, 1}}},
      {{5, 5, 5, 5, 5}, 3, {{5, 2}, {4, 1}}},
      {{25}, 1, {}},
  };
  for (const Case& c : cases) {
    Wall w;
    for (int n : c.lines) w.AddPosts({n});
    EXPECT_EQ(LastPageStart(w.posts, static_cast<int>(w.posts.size())), c.last);
    for (auto [from, to] : c.previous)
      EXPECT_EQ(PreviousPageStart(w.posts, from), to) << from;
  }
}

}  // namespace
}  // namespace murivane::wall
