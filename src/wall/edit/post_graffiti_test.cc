// Saving a graffiti: the closing questions as the caller sees them, and the
// records that reach the data files and the outgoing queue.
#include <gtest/gtest.h>

#include "doorkit/day_time.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "wall/edit/graffiti_writer.h"
#include "wall/testing/entered_wall.h"
#include "wall/view/wall_view.h"

namespace murivane::wall {
namespace {

using doorkit::testing::CallerOptions;
using doorkit::testing::CallKind;
using doorkit::testing::TestCaller;
namespace names = store::names;

const store::StoredDate kCallDay{2024, 5, 1};  // the test caller's day
constexpr char kFinish = '\x1A';               // Ctrl-Z

class PostTest : public testing::EnteredWallFixture {
 protected:
  // A wall with one post of two lines by the sysop (user 1); `name` is
  // user 2 unless it is the sysop.
  void Enter(const std::string& name, store::SystemSettings settings,
             CallerOptions options = {}) {
    store::UserRecord me = User("Me", kCallDay, store::kNormal);
    me.signature = "Mo";
    me.signatureColours = "\x0C\x0D";
    WriteWall({User("Sysop", kCallDay, store::kSysop), me}, {{1, 2, kCallDay}},
              settings);
    EnteredWallFixture::Enter(name, options);
  }
  void Enter(const std::string& name) { Enter(name, Settings()); }

  static store::SystemSettings Settings() {
    store::SystemSettings s = store::NewSettings(kCallDay);
    s.ownSignature.address = {1, 234, 56};
    return s;
  }

  std::string Seen() { return caller->Received(); }

  void Write(bool editing, int postNumber) {
    GraffitiWriter(caller->door(), *wall).Write(editing, postNumber);
  }
};

TEST_F(PostTest, NewPostIsStoredAndShownOnTheWall) {
  Enter("Me");
  // Two lines and two empty ones; not anonymous; Enter saves.
  caller->TypeSlowly(std::string("Hi\rthere\r\r") + "n\r");
  Write(false, 0);
  EXPECT_NE(Seen().find("Post this Anonymously(y/N)? "), std::string::npos);
  EXPECT_NE(Seen().find("Save this grafitti(Y/n)? "), std::string::npos);
  EXPECT_EQ(Seen().find("Send this to other"), std::string::npos);

  std::vector<store::PostLine> lines = Read<store::PostLine>(names::kMsgTxt);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].text, "Hi");
  EXPECT_EQ(lines[3].text, "there");
  EXPECT_EQ(lines[2].colours[0], '\x0E');  // the caller's default colour
  std::vector<store::PostHeader> headers =
      Read<store::PostHeader>(names::kMsgs);
  ASSERT_EQ(headers.size(), 2u);
  const store::PostHeader& post = headers[1];
  EXPECT_EQ(post.author, 2);
  EXPECT_EQ(post.anonymous, 0);
  EXPECT_EQ(post.date, kCallDay);
  EXPECT_EQ(post.origin.zone, -1);
  EXPECT_EQ(post.firstLine, 3);
  EXPECT_EQ(post.lastLine, 4);
  EXPECT_EQ(wall->posts.back(), post);
  EXPECT_FALSE(dir.Exists(names::kDupe));
  EXPECT_FALSE(dir.Exists(names::kOutMsgs));

  caller->TypeAt(1, "x");
  std::mt19937 random(1);
  WallView(caller->door(), *wall, random).ViewWall(2);
  EXPECT_EQ(caller->Row(3), "  Hi");
  EXPECT_EQ(caller->Row(4), "  there");
  EXPECT_TRUE(caller->Row(5).ends_with("─» Mo «──")) << caller->Row(5);
  EXPECT_EQ(caller->Cell(3, 3).fore, 14);
}

TEST_F(PostTest, AnswersThatWriteNothing) {
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"no to saving", std::string("Hi") + kFinish + "nn"},
      {"thrown away", "Hi\x1By"},
  };
  for (const Case& c : cases) {
    Enter("Me");
    caller->TypeSlowly(c.keys);
    Write(false, 0);
    EXPECT_EQ(Read<store::PostLine>(names::kMsgTxt).size(), 2u) << c.what;
    EXPECT_EQ(Read<store::PostHeader>(names::kMsgs).size(), 1u) << c.what;
    EXPECT_EQ(wall->postCount(), 1) << c.what;
  }
  // Throwing away asks nothing more.
  EXPECT_EQ(Seen().find("Save this grafitti"), std::string::npos);
}

TEST_F(PostTest, AnEmptyGraffitiIsNotSaved) {
  Enter("Me");
  caller->TypeSlowly(std::string(1, kFinish) + "n\r");
  Write(false, 0);
  EXPECT_NE(Seen().find("there is nothing to save."), std::string::npos);
  EXPECT_EQ(Read<store::PostLine>(names::kMsgTxt).size(), 2u);
  EXPECT_EQ(Read<store::PostHeader>(names::kMsgs).size(), 1u);
  EXPECT_EQ(wall->postCount(), 1);
}

TEST_F(PostTest, AnonymityIsAskedOnlyWhenAllowed) {
  store::SystemSettings settings = Settings();
  settings.allowAnonymous = 0;
  Enter("Me", settings);
  caller->TypeSlowly(std::string("Hi") + kFinish + "\r");
  Write(false, 0);
  EXPECT_EQ(Seen().find("Anonymously"), std::string::npos);
  EXPECT_EQ(Read<store::PostHeader>(names::kMsgs).back().anonymous, 0);

  Enter("Me");
  caller->TypeSlowly(std::string("Hi") + kFinish + "y\r");
  Write(false, 0);
  EXPECT_EQ(Read<store::PostHeader>(names::kMsgs).back().anonymous, 1);
}

TEST_F(PostTest, InnerEmptyLinesAreStoredTrailingOnesAreNot) {
  struct Case {
    std::string keys;
    std::vector<std::string> stored;
  } cases[] = {
      {"a\rb\r\r", {"a", "b"}},
  };
  for (const Case& c : cases) {
    Enter("Sysop");  // the sysop has 20 lines
    caller->TypeSlowly(c.keys + kFinish + "n\r");
    Write(false, 0);
    std::vector<store::PostLine> lines = Read<store::PostLine>(names::kMsgTxt);
    std::vector<std::string> stored;
    for (std::size_t i = 2; i < lines.size(); ++i)
      stored.push_back(lines[i].text);
    EXPECT_EQ(stored, c.stored) << c.keys;
  }
}

TEST_F(PostTest, BadWordsAreReplacedExceptForTheSysop) {
  struct Case {
    std::string name;
    std::string stored;
  } cases[] = {{"Me", "oh heck"}, {"Sysop", "oh darn"}};
  for (const Case& c : cases) {
    murivane::testing::WriteText(tmp / "BadWord.TXT", "darn heck\n");
    Enter(c.name);
    caller->TypeSlowly(std::string("oh darn") + kFinish + "n\r");
    Write(false, 0);
    EXPECT_EQ(Read<store::PostLine>(names::kMsgTxt).back().text, c.stored)
        << c.name;
  }
}

TEST_F(PostTest, SentPostGoesToDupeAndTheQueue) {
  store::SystemSettings settings = Settings();
  settings.echoOn = 1;
  Enter("Me", settings);
  caller->TypeSlowly(std::string("Hi\rthere") + kFinish + "n\r\r");
  Write(false, 0);
  EXPECT_NE(Seen().find("Send this to other BBS's(Y/n)? "), std::string::npos);

  store::PostHeader post = Read<store::PostHeader>(names::kMsgs).back();
  EXPECT_EQ(post.origin, (store::NetAddress{1, 234, 56}));
  EXPECT_EQ(post.firstLine, 3);
  std::vector<store::PostLine> lines = Read<store::PostLine>(names::kMsgTxt);
  std::vector<store::PostLine> text(lines.begin() + 2, lines.end());
  const store::UserRecord me = *wall->UserAt(2);
  const store::DupeEntry fingerprint = store::PostFingerprint(text, me, post);
  EXPECT_EQ(Read<store::DupeEntry>(names::kDupe),
            std::vector<store::DupeEntry>{fingerprint});

  EXPECT_EQ(Read<store::PostLine>(names::kOutMsgTxt), text);
  std::vector<store::PostHeader> queued =
      Read<store::PostHeader>(names::kOutMsgs);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].author, 2);
  EXPECT_EQ(queued[0].firstLine, 1);
  EXPECT_EQ(queued[0].lastLine, 2);
  EXPECT_EQ(queued[0].origin, post.origin);
  EXPECT_EQ(Read<store::UserRecord>(names::kOutUsers),
            std::vector<store::UserRecord>{me});
  EXPECT_EQ(Read<store::DupeEntry>(names::kOutDupe),
            std::vector<store::DupeEntry>{fingerprint});
}

TEST_F(PostTest, PostKeptHereWhenNotSent) {
  store::SystemSettings settings = Settings();
  settings.echoOn = 1;
  Enter("Me", settings);
  caller->TypeSlowly(std::string("Hi") + kFinish + "n\rn");
  Write(false, 0);
  EXPECT_EQ(Read<store::PostHeader>(names::kMsgs).back().origin.zone, -1);
  EXPECT_FALSE(dir.Exists(names::kDupe));
  EXPECT_FALSE(dir.Exists(names::kOutMsgs));
}

// While the caller thinks about sending, other nodes can still post and
// show pages: the post's files are taken only after the answer.
TEST_F(PostTest, FilesAreFreeWhileTheSendQuestionWaits) {
  store::SystemSettings settings = Settings();
  settings.echoOn = 1;
  Enter("Me", settings);
  caller->TypeSlowly(std::string("Hi") + kFinish + "n\r");
  bool asked = false, free = false;
  caller->waiter().Schedule(
      doorkit::Millis(caller->clock().Now()) + 30'000, [&] {
        asked = Seen().find("Send this to") != std::string::npos;
        free =
            store::ExitCodeOf([&] {
              store::WallLock lock(dir, {.write = store::Bit(store::kPosts) |
                                                  store::Bit(store::kUsers)});
            }) == -1;
      });
  caller->TypeAt(40, "y");
  Write(false, 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(free);
  EXPECT_EQ(Read<store::PostHeader>(names::kMsgs).size(), 2u);
}

TEST_F(PostTest, ChangingAPostAppendsItsLinesAndKeepsItsHeader) {
  WriteWall({User("Sysop", kCallDay, store::kSysop), User("Ann", kCallDay)},
            {{2, 3, {2024, 4, 2}}}, Settings());
  EnteredWallFixture::Enter("Sysop");
  // Ctrl-Y deletes line 1: two lines are left.
  caller->TypeSlowly(std::string("\x19") + kFinish + "\r");
  Write(true, 1);
  EXPECT_EQ(Seen().find("Anonymously"), std::string::npos);
  std::vector<store::PostLine> lines = Read<store::PostLine>(names::kMsgTxt);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3].text, "p1 2");
  EXPECT_EQ(lines[4].text, "p1 3");
  const store::PostHeader& post = wall->posts[0];
  EXPECT_EQ(post.firstLine, 4);
  EXPECT_EQ(post.lastLine, 5);
  EXPECT_EQ(post.author, 2);
  EXPECT_EQ(post.date, (store::StoredDate{2024, 4, 2}));
  EXPECT_EQ(wall->postCount(), 1);
  // The header on disk points at the new lines at once; the old lines wait
  // for the compaction.
  EXPECT_EQ(Read<store::PostHeader>(names::kMsgs)[0].firstLine, 4);
}

TEST_F(PostTest, PlainTextCallerPosts) {
  Enter("Me", Settings(), {.kind = CallKind::kAscii});
  caller->TypeSlowly(std::string("Hi\r\r") + "n\r");
  Write(false, 0);
  EXPECT_NE(Seen().find("Save this grafitti(Y/n)? "), std::string::npos);
  EXPECT_EQ(Read<store::PostLine>(names::kMsgTxt).back().text, "Hi");
}

}  // namespace
}  // namespace murivane::wall
