// The sysop's message editor through the test caller, on walls written to
// real data files and loaded as a session loads them.
#include "wall/sysop/message_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"
#include "store/testing/wall_fixture.h"

namespace murivane::wall {
namespace {

using doorkit::testing::TestCaller;
using store::names::kMsgs;
using store::names::kMsgTxt;
using Screen = std::vector<std::string>;  // rows 1..24

// Keys as a caller's ANSI terminal sends them.
const std::string kUp = "\x1B[A", kDown = "\x1B[B", kRight = "\x1B[C",
                  kLeft = "\x1B[D", kHome = "\x1B[H", kEnd = "\x1B[F",
                  kF1 = "\x1BOP", kEsc = "\x1B";

std::string Bars(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "─";
  return out;
}

const std::string& Row(const Screen& screen, int row) {
  return screen.at(static_cast<std::size_t>(row - 1));
}

store::StoredDate Day(int day) {
  return {1996, 7, static_cast<std::uint16_t>(day)};
}

class MessageEditorTest : public store::WallFixture {
 protected:
  // Users 1 Sysop, 2 Ann and 3 Bob.
  static std::vector<store::UserRecord> People() {
    store::UserRecord ann = User("Ann", Day(1));
    ann.signature = "Annie";
    ann.signatureColours = "\x0C\x0E";
    return {User("Sysop", Day(1), store::kSysop), ann, User("Bob", Day(1))};
  }

  // Posts of `lines` lines each by `authors`, dated 7/1/96, 7/2/96, ...
  static std::vector<PostSpec> Posts(const std::vector<int>& authors,
                                     int lines = 1) {
    std::vector<PostSpec> posts;
    for (std::size_t i = 0; i < authors.size(); ++i)
      posts.push_back({authors[i], lines, Day(static_cast<int>(i + 1))});
    return posts;
  }

  // Writes the wall to its files and loads it as a session start does.
  void Load(const std::vector<PostSpec>& posts,
            const store::SystemSettings& settings) {
    WriteWall(People(), posts, settings);
    Reload();
  }
  void Load(const std::vector<PostSpec>& posts) {
    Load(posts, store::NewSettings(today()));
  }
  void Reload() {
    wall.reset();
    wall.emplace(dir);
    wall->StartSession(0);
  }

  // Runs the editor on a fresh line with `keys` typed five seconds apart;
  // seen[i] is the caller's screen just before key i, sent[i] what the door
  // sent after key i - 1 up to then.
  bool Run(const std::vector<std::string>& keys) {
    caller = std::make_unique<TestCaller>();
    seen.clear();
    sent.clear();
    const std::int64_t now = doorkit::Millis(caller->clock().Now());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto at = static_cast<std::int64_t>(i + 1) * 5000;
      caller->waiter().Schedule(now + at - 100, [this, i] {
        sent.push_back(caller->TakeReceived());
        seen.push_back(Shown());
        if (beforeKey) beforeKey(i);
      });
      caller->TypeAt(static_cast<double>(at) / 1000, keys[i]);
    }
    return RunMessageEditor(caller->door(), *wall,
                            [this](int n) { EditText(n); });
  }

  Screen Shown() {
    Screen rows;
    for (int r = 1; r <= 24; ++r) rows.push_back(caller->Row(r));
    return rows;
  }

  // What the graffiti editor does to post n: the screen is its own while
  // it runs, the new text goes to the end of MsgTxt.Dat and the header
  // points at it.
  void EditText(int n) {
    edited.push_back(n);
    caller->door().ClearScreen();
    caller->door().ShowText("EDITING");
    std::vector<store::PostLine> lines = Read<store::PostLine>(kMsgTxt);
    lines.push_back({"edited", "\x0B"});
    Write(kMsgTxt, lines);
    store::PostHeader& post = *wall->PostAt(n);
    post.firstLine = post.lastLine = static_cast<std::int16_t>(lines.size());
  }

  std::optional<store::WallData> wall;
  // Another node's work, done just before key i is typed.
  std::function<void(std::size_t i)> beforeKey;
  std::unique_ptr<TestCaller> caller;
  std::vector<Screen> seen;
  std::vector<std::string> sent;
  std::vector<int> edited;
};

TEST_F(MessageEditorTest, EmptyWallSaysSoAndChangesNothing) {
  Load({});
  EXPECT_FALSE(Run({}));
  EXPECT_EQ(caller->Row(2),
            "-=> The Wall is Blank, There is NOTHING to Change/Delete.");
  EXPECT_EQ(caller->Cell(1, 2).fore, 15);
  EXPECT_EQ(caller->Cell(2, 2).fore, 14);
  EXPECT_EQ(caller->Cell(3, 2).fore, 13);
  EXPECT_EQ(caller->Cell(5, 2).fore, 12);
}

TEST_F(MessageEditorTest, FormShowsThePostWithHelpAndPrompt) {
  Load(Posts({2, 3, 3}, 2));
  std::vector<store::PostLine> lines = Read<store::PostLine>(kMsgTxt);
  lines[0].colours = "\x1A";  // light green on blue, kept along the line
  Write(kMsgTxt, lines);
  EXPECT_FALSE(Run({kEsc}));
  const Screen& s = seen.at(0);
  const Screen top = {std::string(20, ' ') + "Murivane - Message Editor/Killer",
                      Bars(79),
                      "Message # 1     written on 7/1/96",
                      "",
                      "  Author: Ann",
                      "  Signature: Annie",
                      "  Anonymous: No",
                      "  Message Text -",
                      "  p1 1",
                      "  p1 2",
                      ""};
  EXPECT_EQ(Screen(s.begin(), s.begin() + 11), top);
  const Screen bottom = {
      Bars(79),
      " There are 3 messages.  Select one using the arrow keys, or manual "
      "entry.",
      " D = Delete Message, T = Delete/TWIT the Author, R = Deletes/READ-ONLY",
      " the Author, A = Toggle Anonymous, ENTER edits, or press ESC. to Quit.",
      " : 1",
      ""};
  EXPECT_EQ(Screen(s.begin() + 18, s.end()), bottom);
  struct Colour {
    int column, row, fore, back;
  };
  for (const Colour& c :
       {Colour{21, 1, 12, 0}, Colour{32, 1, 10, 0}, Colour{1, 3, 5, 0},
        Colour{11, 3, 5, 0}, Colour{28, 3, 5, 0}, Colour{3, 5, 6, 0},
        Colour{11, 5, 14, 0}, Colour{14, 6, 12, 0}, Colour{15, 6, 14, 0},
        Colour{14, 7, 14, 0}, Colour{3, 9, 10, 1}, Colour{6, 9, 10, 1},
        Colour{2, 21, 12, 0}, Colour{4, 21, 3, 0}, Colour{4, 23, 11, 0}}) {
    EXPECT_EQ(caller->Cell(c.column, c.row).fore, c.fore)
        << c.column << "," << c.row;
    EXPECT_EQ(caller->Cell(c.column, c.row).back, c.back)
        << c.column << "," << c.row;
  }
  EXPECT_EQ(caller->terminal().cursorColumn(), 4);
  EXPECT_EQ(caller->terminal().cursorRow(), 23);
}

TEST_F(MessageEditorTest, PagingWrapsAroundAndManualEntryTakesOnlyPosts) {
  Load(Posts({2, 3, 2}));
  struct Case {
    std::vector<std::string> keys;
    int shown;
    int bells;
  };
  const std::vector<Case> cases = {
      {{"."}, 2, 0},
      {{".", ".", "."}, 1, 0},  // after the last comes
                                // the first
      {{","}, 3, 0},            // before the first comes the last
      {{",", ","}, 2, 0},
      {{kUp}, 2, 0},
      {{kRight}, 2, 0},
      {{kDown}, 3, 0},
      {{kLeft}, 3, 0},
      {{kEnd}, 3, 0},
      {{kEnd, kHome}, 1, 0},
      {{kF1}, 1, 1},
      {{"3\r"}, 3, 0},
      {{".", "0\r"}, 2, 0},
      {{".", "4\r"}, 2, 0},
      {{".", "1x\r"}, 2, 0},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& k : c.keys) trace += k + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> keys = c.keys;
    keys.push_back(kEsc);
    EXPECT_FALSE(Run(keys));
    const std::string n = std::to_string(c.shown);
    EXPECT_EQ(caller->Row(3),
              "Message # " + n + "     written on 7/" + n + "/96");
    EXPECT_EQ(caller->Row(5), c.shown == 2 ? "  Author: Bob" : "  Author: Ann");
    EXPECT_EQ(caller->Row(9), "  p" + n + " 1");
    EXPECT_EQ(caller->Row(23), " : " + n);
    EXPECT_EQ(caller->bells(), c.bells);
  }
}

TEST_F(MessageEditorTest, MoreShowsTheRestOfALongPostOnly) {
  Load({{2, 11, Day(1)}, {3, 10, Day(2)}});
  EXPECT_FALSE(Run({"M", ".", "M", kEsc}));
  ASSERT_EQ(seen.size(), 4U);
  const std::string marked = Bars(2) + "<M>ore" + Bars(71);

  // 11 lines: the first ten and the mark.
  EXPECT_EQ(Row(seen[0], 18), "  p1 10");
  EXPECT_EQ(Row(seen[0], 19), marked);
  // M: the 11th line alone, the mark stays, nothing else is shown again.
  EXPECT_EQ(Row(seen[1], 9), "  p1 11");
  for (int row = 10; row <= 18; ++row) EXPECT_EQ(Row(seen[1], row), "");
  EXPECT_EQ(Row(seen[1], 19), marked);
  EXPECT_EQ(sent[1].find("7/1/96"), std::string::npos);

  // 10 lines: no mark, and M only beeps.
  EXPECT_EQ(Row(seen[2], 9), "  p2 1");
  EXPECT_EQ(Row(seen[2], 18), "  p2 10");
  EXPECT_EQ(Row(seen[2], 19), Bars(79));
  EXPECT_EQ(seen[3], seen[2]);
  EXPECT_EQ(caller->bells(), 1);

  EXPECT_FALSE(Run({kEsc}));
  const int markColours[] = {14, 2, 14, 2, 2, 2};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(caller->Cell(3 + i, 19).fore, markColours[i]) << i;
}

TEST_F(MessageEditorTest, DeletingAPostAndDemotingItsAuthor) {
  struct Case {
    std::string key, answer, question;
    std::uint8_t annAccess;
    bool deleted;
  };
  const std::string ask = " Delete this message";
  const std::vector<Case> cases = {
      {"D", "y", ask + "(y/N)?", store::kNormal, true},
      {"R", "Y", ask + " and set the author's access to Read Only(y/N)?",
       store::kReadOnly, true},
      {"T", "y", ask + " and set the author's access to Twit(y/N)?",
       store::kTwit, true},
      {"T", "n", ask + " and set the author's access to Twit(y/N)?",
       store::kNormal, false},
      {"D", "\r", ask + "(y/N)?", store::kNormal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.answer);
    Load(Posts({2, 2, 3}));  // Ann wrote posts 1 and 2
    EXPECT_EQ(Run({".", c.key, c.answer, kEsc}), c.deleted);
    EXPECT_EQ(Row(seen.at(2), 24), c.question);
    EXPECT_EQ(caller->Row(24), "");
    const std::vector<int> authors =
        c.deleted ? std::vector<int>{2, 3} : std::vector<int>{2, 2, 3};
    std::vector<int> left;
    for (const store::PostHeader& p : wall->posts) left.push_back(p.author);
    EXPECT_EQ(left, authors);
    EXPECT_EQ(wall->users[1].access, c.annAccess);
    EXPECT_EQ(wall->users[0].access, store::kSysop);
    EXPECT_EQ(wall->users[2].access, store::kNormal);
    EXPECT_EQ(
        caller->Received().find("Message # 2 Deleted.") != std::string::npos,
        c.deleted);
    // The editor goes back to the post before the deleted one.
    EXPECT_EQ(caller->Row(9), c.deleted ? "  p1 1" : "  p2 1");
  }
}

TEST_F(MessageEditorTest, DeletingTheLastPostLeavesTheEditor) {
  Load(Posts({3}));
  EXPECT_TRUE(Run({"T", "y"}));  // no ESC: the editor ends by itself
  EXPECT_TRUE(wall->posts.empty());
  EXPECT_EQ(wall->users[2].access, store::kTwit);
}

// R and T never demote the sysop himself: his post goes, and row 24 says
// that his access stays. The files follow at once.
TEST_F(MessageEditorTest, TheSysopsOwnPostGoesButNotHisAccess) {
  for (const std::string key : {"R", "T"}) {
    SCOPED_TRACE(key);
    Load(Posts({1, 2}));
    wall->FindOrAddUser("Sysop");
    EXPECT_TRUE(Run({key, "y", kEsc}));
    EXPECT_NE(caller->Received().find("Message # 1 Deleted.  You wrote it: "
                                      "your own access is kept."),
              std::string::npos);
    ASSERT_EQ(wall->postCount(), 1);
    EXPECT_EQ(wall->posts[0].author, 2);
    EXPECT_EQ(wall->users[0].access, store::kSysop);
    EXPECT_EQ(Read<store::PostHeader>(kMsgs).size(), 1u);
    EXPECT_EQ(Read<store::UserRecord>(store::names::kUsers)[0].access,
              store::kSysop);
  }
}

// A post whose author number names no user shows "Unknown" and no
// signature; R and T then delete it without demoting anybody.
TEST_F(MessageEditorTest, ThePostShownDeletedElsewhereGivesWayToTheNewLast) {
  Load(Posts({2, 3, 2}));
  beforeKey = [this](std::size_t i) {
    if (i != 1) return;
    store::WallData other(dir);
    EXPECT_TRUE(other.RemovePost(other.RefOf(3)));
  };
  // The last post, then a number of no post, which shows the post again,
  // then Esc.
  EXPECT_FALSE(Run({kEnd, "9\r", kEsc}));
  ASSERT_EQ(seen.size(), 3u);  // the editor was still open for Esc
  EXPECT_EQ(seen[2][2], "Message # 2     written on 7/2/96");
  EXPECT_EQ(Read<store::PostHeader>(store::names::kMsgs).size(), 2u);
}

TEST_F(MessageEditorTest, UnknownAuthorIsShownAndNobodyIsDemoted) {
  Load(Posts({0, 9}));
  EXPECT_TRUE(Run({"R", "y", "T", "y"}));
  EXPECT_EQ(Row(seen.at(0), 5), "  Author: Unknown");
  EXPECT_EQ(Row(seen.at(0), 6), "  Signature:");
  EXPECT_EQ(Row(seen.at(2), 5), "  Author: Unknown");
  EXPECT_TRUE(wall->posts.empty());
  std::vector<std::uint8_t> access;
  for (const store::UserRecord& u : wall->users) access.push_back(u.access);
  EXPECT_EQ(access, (std::vector<std::uint8_t>{store::kSysop, store::kNormal,
                                               store::kNormal}));
}

TEST_F(MessageEditorTest, AnonymityToggles) {
  Load(Posts({2, 3}));
  EXPECT_TRUE(Run({"A", "A", ".", kEsc}));
  EXPECT_EQ(Row(seen.at(0), 7), "  Anonymous: No");
  EXPECT_EQ(Row(seen.at(1), 7), "  Anonymous: Yes");
  EXPECT_EQ(sent.at(1).find("7/1/96"), std::string::npos);  // not redrawn
  EXPECT_EQ(Row(seen.at(2), 7), "  Anonymous: No");
  EXPECT_EQ(Row(seen.at(1), 6), "  Signature: Annie");
  EXPECT_EQ(wall->posts[0].anonymous, 0);
  EXPECT_EQ(wall->posts[1].anonymous, 0);

  Reload();
  EXPECT_TRUE(Run({".", "A", kEsc}));
  EXPECT_EQ(caller->Row(7), "  Anonymous: Yes");
  EXPECT_EQ(wall->posts[0].anonymous, 0);
  EXPECT_EQ(wall->posts[1].anonymous, 1);
  // Written at once, not when the sysop menu is left.
  const std::vector<store::PostHeader> onDisk = Read<store::PostHeader>(kMsgs);
  EXPECT_EQ(onDisk.at(0).anonymous, 0);
  EXPECT_EQ(onDisk.at(1).anonymous, 1);
}

TEST_F(MessageEditorTest, EnterEditsTheTextAndDrawsTheFormAgain) {
  Load(Posts({2, 3}));
  EXPECT_TRUE(Run({".", "\r", kEsc}));
  EXPECT_EQ(edited, std::vector<int>{2});
  EXPECT_EQ(Row(seen.at(2), 1),
            std::string(20, ' ') + "Murivane - Message Editor/Killer");
  EXPECT_EQ(Row(seen.at(2), 3), "Message # 2     written on 7/2/96");
  EXPECT_EQ(Row(seen.at(2), 9), "  edited");
  EXPECT_EQ(Row(seen.at(2), 10), "");
  EXPECT_EQ(Row(seen.at(2), 21).substr(0, 20), " D = Delete Message,");
  EXPECT_EQ(caller->Cell(3, 9).fore, 11);
}

TEST_F(MessageEditorTest, PostsFromOtherSystemsNameTheirBbs) {
  const store::NetAddress own{1, 100, 1}, far{1, 200, 2}, unknown{1, 234, 56};
  store::BbsSignature farSig;
  farSig.address = far;
  farSig.bbsName = "Far BBS";
  farSig.bbsNameColours = "\x1C\xFF\xFF\xFF\x0A";
  Write(store::names::kSig, std::vector<store::BbsSignature>{farSig});
  for (bool echo : {true, false}) {
    SCOPED_TRACE(echo ? "echoing" : "not echoing");
    store::SystemSettings settings = store::NewSettings(today());
    settings.echoOn = echo ? 1 : 0;
    settings.ownSignature.address = own;
    WriteWall(People(), Posts({2, 2, 2}), settings);
    std::vector<store::PostHeader> headers = Read<store::PostHeader>(kMsgs);
    headers[0].origin = far;
    headers[1].origin = unknown;
    headers[2].origin = own;
    Write(kMsgs, headers);
    Reload();

    EXPECT_FALSE(Run({".", ".", kEsc}));
    const std::vector<std::string> authors = {
        Row(seen.at(0), 5), Row(seen.at(1), 5), Row(seen.at(2), 5)};
    if (echo) {
      EXPECT_EQ(authors, (std::vector<std::string>{"  Author: Ann @ Far BBS",
                                                   "  Author: Ann @ 1:234/56",
                                                   "  Author: Ann"}));
    } else {
      EXPECT_EQ(authors, std::vector<std::string>(3, "  Author: Ann"));
    }
  }
  // The BBS name in its own colours behind " @ " in cyan.
  Reload();
  wall->settings.echoOn = 1;
  EXPECT_FALSE(Run({kEsc}));
  EXPECT_EQ(caller->Cell(15, 5).fore, 3);
  EXPECT_EQ(caller->Cell(17, 5).fore, 12);
  EXPECT_EQ(caller->Cell(17, 5).back, 1);
  EXPECT_EQ(caller->Cell(21, 5).fore, 10);
}

}  // namespace
}  // namespace murivane::wall
