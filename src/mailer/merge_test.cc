// Merging unpacked files straight from Infiles: the records a hostile or
// damaged packet may hold, and the signature rules.
#include "mailer/merge.h"

#include "mailer/handler_data.h"
#include "mailer/testing/mailer_fixture.h"
#include "store/wall_data.h"

namespace murivane::mailer {
namespace {

using store::BbsSignature;
using store::DupeEntry;
using store::PostHeader;
using store::PostLine;
using store::UserRecord;

struct IncomingPost {
  UserRecord author;
  std::vector<PostLine> lines;
  DupeEntry fingerprint;
  std::optional<int> count = {};  // a header line count that lies
  store::NetAddress origin = {2, 250, 10};
  store::StoredDate date = {2026, 12, 1};
  std::uint8_t anonymous = 0;
};

class MergeTest : public MailerFixture {
 protected:
  Wall wall;
  store::DataDir dir{wall.home(), clock};
  store::WallData data{dir};
  MergeState state;

  void SetUp() override {
    fs::create_directories(wall / "Infiles");
    fs::create_directories(wall / "Outfiles");
  }

  void PutPosts(const std::vector<IncomingPost>& posts) {
    std::vector<UserRecord> users;
    std::vector<PostHeader> headers;
    std::vector<PostLine> lines;
    std::vector<DupeEntry> dupes;
    for (const IncomingPost& p : posts) {
      PostHeader h;
      h.author = 1;
      h.anonymous = p.anonymous;
      h.date = p.date;
      h.origin = p.origin;
      h.firstLine = static_cast<std::int16_t>(lines.size() + 1);
      lines.insert(lines.end(), p.lines.begin(), p.lines.end());
      h.lastLine =
          static_cast<std::int16_t>(p.count ? h.firstLine + *p.count - 1
                                            : static_cast<int>(lines.size()));
      users.push_back(p.author);
      headers.push_back(h);
      dupes.push_back(p.fingerprint);
    }
    WriteRecordFile(wall / "Infiles/Users.Dat", users);
    WriteRecordFile(wall / "Infiles/Msgs.Dat", headers);
    WriteRecordFile(wall / "Infiles/MsgTxt.Dat", lines);
    WriteRecordFile(wall / "Infiles/Dupe.Dat", dupes);
  }

  MergeOutcome Merge() {
    LoadHandlerData(data);
    return MergeInbound(data, console, state);
  }

  std::vector<PostHeader> Posts() {
    return ReadRecordFile<PostHeader>(wall / "Msgs.Dat");
  }

  std::size_t Queued() {
    return ReadRecordFile<PostHeader>(wall / "Outfiles/Msgs.dat").size();
  }

  // An empty wall with these settings.
  void Reset(const store::SystemSettings& settings) {
    for (const char* name : {"Msgs.Dat", "MsgTxt.Dat", "Dupe.Dat", "Users.Dat",
                             "Outfiles/Msgs.dat", "Outfiles/MSGTXT.DAT",
                             "Outfiles/USERS.DAT", "Outfiles/DUPE.DAT"})
      fs::remove(wall / name);
    WriteRecordFile<store::SystemSettings>(wall / "SysInfo.Dat", {settings});
    state = {};
  }
};

TEST_F(MergeTest, LineCountsOutsideOneToTwentyEndThePacketThere) {
  struct Case {
    int count;
    std::size_t merged;
  };
  for (Case c : {Case{0, 1}, Case{-3, 1}, Case{21, 1}, Case{20, 3}}) {
    fs::remove(wall / "Msgs.Dat");
    fs::remove(wall / "MsgTxt.Dat");
    fs::remove(wall / "Dupe.Dat");
    std::vector<PostLine> twenty = Text(std::vector<std::string>(20, "x"));
    PutPosts({{Author("Ann"), Text({"first"}), 1},
              {Author("Ann"), twenty, 2, c.count},
              {Author("Ann"), Text({"third"}), 3}});
    out.str("");
    state = {};
    EXPECT_EQ(Merge(), MergeOutcome::kMerged);
    EXPECT_EQ(Posts().size(), c.merged) << c.count;
    EXPECT_EQ(
        out.str().find("WARNING, DATA FILES CORRUPTED!!!") != std::string::npos,
        c.merged == 1)
        << c.count;
    // Whatever was merged is whole: every header points at its own lines.
    std::size_t lines = ReadRecordFile<PostLine>(wall / "MsgTxt.Dat").size();
    EXPECT_EQ(static_cast<std::size_t>(Posts().back().lastLine), lines);
  }
}

TEST_F(MergeTest, RecordsCutShortAndManyPostsAndALargeDupeFile) {
  // 600 posts in one packet, all new but the one whose fingerprint lies
  // deep in a Dupe.Dat of 3000 entries; Users.Dat ends within record 599.
  std::vector<IncomingPost> posts;
  for (int i = 0; i < 600; ++i)
    posts.push_back({Author("Ann"), Text({"post " + std::to_string(i)}),
                     static_cast<DupeEntry>(100000 + i)});
  PutPosts(posts);
  std::vector<DupeEntry> local;
  for (DupeEntry d = 1; d <= 3000; ++d) local.push_back(d);
  local[2500] = 100000 + 10;
  WriteRecordFile(wall / "Dupe.Dat", local);
  std::vector<std::uint8_t> users =
      testing::ReadBytes(wall / "Infiles/Users.Dat");
  users.resize(users.size() - store::kUserRecordSize - 50);
  testing::WriteBytes(wall / "Infiles/Users.Dat", users);
  EXPECT_EQ(Merge(), MergeOutcome::kMerged);
  EXPECT_EQ(Posts().size(), 597u);
  EXPECT_EQ(ReadRecordFile<DupeEntry>(wall / "Dupe.Dat").size(), 3597u);
  EXPECT_EQ(ReadRecordFile<UserRecord>(wall / "Users.Dat").size(), 1u);
  EXPECT_TRUE(state.postMerged);
}

TEST_F(MergeTest, TerminalControlsAreBlankedPicturesStay) {
  UserRecord evil = Author("Eve\x1B[2J");
  evil.signature = std::string("Sig\x07\x08\x09\x0A\x0B\x0C\x0D\x7F", 11) +
                   std::string(1, '\0');
  evil.defaultFore = 200;
  evil.defaultBack = 9;
  std::string pictures = "\x10\x11\x14\x15\x18\x19\x1E\x1F";
  PutPosts({{evil, Text({"\x1B[31mred" + pictures}), 7}});
  std::vector<BbsSignature> sigs = {
      {{2026, 12, 1}, {2, 250, 10}, "Bad\x1B]0;title\x07", "\x0B"}};
  WriteRecordFile(wall / "Infiles/SIG.DAT", sigs);
  Merge();
  std::vector<PostLine> lines = ReadRecordFile<PostLine>(wall / "MsgTxt.Dat");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, " [31mred" + pictures);
  UserRecord added = ReadRecordFile<UserRecord>(wall / "Users.Dat").at(0);
  EXPECT_EQ(added.name, "Eve [2J");
  EXPECT_EQ(added.signature, "Sig         ");
  EXPECT_EQ(added.defaultFore, 14);
  EXPECT_EQ(added.defaultBack, 0);
  EXPECT_EQ(ReadRecordFile<BbsSignature>(wall / "Sig.Dat").at(0).bbsName,
            "Bad ]0;title ");
}

TEST_F(MergeTest, SignaturesReplaceByAddressNeverWithoutOne) {
  BbsSignature old{{2026, 11, 1}, {1, 234, 56}, "Old Name", "\x0B"};
  BbsSignature other{{2026, 11, 1}, {1, 234, 99}, "Other", "\x0C"};
  WriteRecordFile<BbsSignature>(wall / "Sig.Dat", {old, other});
  BbsSignature newer = old;
  newer.date = {2026, 12, 1};
  newer.bbsName = "New Name";
  BbsSignature noAddress{{2026, 12, 2}, {-1, -1, -1}, "Nowhere", "\x0B"};
  BbsSignature fresh{{2026, 12, 2}, {3, 1, 1}, "Fresh", "\x0B"};
  WriteRecordFile<BbsSignature>(wall / "Infiles/SIG.DAT",
                                {newer, other, noAddress, fresh});
  state.isHub = true;
  Merge();
  EXPECT_EQ(ReadRecordFile<BbsSignature>(wall / "Sig.Dat"),
            (std::vector<BbsSignature>{newer, other, fresh}));
  // A hub passes on the changed and the new one, not the unchanged one.
  EXPECT_EQ(ReadRecordFile<BbsSignature>(wall / "Outfiles/SIG.DAT"),
            (std::vector<BbsSignature>{newer, fresh}));
  EXPECT_FALSE(fs::exists(wall / "Infiles/SIG.DAT"));
  // Signatures alone are usable: no warning.
  EXPECT_EQ(out.str().find("CORRUPTED"), std::string::npos);
}

TEST_F(MergeTest, EmptyPostsAndAFullWall) {
  // A post whose lines are all empty is not stored.
  PutPosts({{Author("Ann"), {{"", ""}, {"", ""}}, 1},
            {Author("Ann"), Text({"", "text", ""}), 2}});
  EXPECT_EQ(Merge(), MergeOutcome::kMerged);
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0].lastLine - Posts()[0].firstLine + 1, 2);

  // Line numbers end at 32767: the packet is kept for later, the wall is
  // not damaged.
  std::vector<PostLine> many(32765, PostLine{"x", "\x07"});
  WriteRecordFile(wall / "MsgTxt.Dat", many);
  fs::remove(wall / "Msgs.Dat");
  fs::remove(wall / "Dupe.Dat");
  PutPosts(
      {{Author("Ann"), Text({"a", "b"}), 3}, {Author("Ann"), Text({"c"}), 4}});
  state = {};
  EXPECT_EQ(Merge(), MergeOutcome::kWallFull);
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0].lastLine, 32767);
  EXPECT_EQ(ReadRecordFile<PostLine>(wall / "MsgTxt.Dat").size(), 32767u);
  EXPECT_EQ(ReadRecordFile<DupeEntry>(wall / "Dupe.Dat"),
            std::vector<DupeEntry>{3});
}

// The 32-bit fingerprint lets different posts collide: a match drops a post
// only when the post on the wall is the same one (or when none is left to
// compare with: RecordsCutShortAndManyPostsAndALargeDupeFile).
TEST_F(MergeTest, AFingerprintMatchDropsOnlyTheSamePost) {
  const UserRecord anna = Author("Anna");
  auto fingerprint = [&](const std::string& text, store::NetAddress origin) {
    PostHeader h;
    h.date = {2026, 12, 1};
    h.origin = origin;
    return store::PostFingerprint(Text({text}), anna, h);
  };
  const store::NetAddress at200{21, 1, 200}, at202{21, 1, 202};
  // The same caller, the same day: the text and origin differences cancel,
  // and so do two characters swapped two places apart.
  const DupeEntry x = fingerprint("X-door1", at200);
  ASSERT_EQ(fingerprint("Z-door1", at202), x);
  const DupeEntry abc = fingerprint("abc-door", at200);
  ASSERT_EQ(fingerprint("cba-door", at200), abc);

  PutPosts({{anna, Text({"X-door1"}), x, {}, at200},
            {anna, Text({"abc-door"}), abc, {}, at200}});
  Merge();
  PutPosts({{anna, Text({"Z-door1"}), x, {}, at202},
            {anna, Text({"cba-door"}), abc, {}, at200},
            {anna, Text({"X-door1"}), x, {}, at200}});  // this one came back
  Merge();
  std::vector<std::string> texts;
  std::vector<PostLine> lines = ReadRecordFile<PostLine>(wall / "MsgTxt.Dat");
  for (const PostHeader& h : Posts())
    texts.push_back(lines.at(static_cast<std::size_t>(h.firstLine - 1)).text);
  EXPECT_EQ(texts, (std::vector<std::string>{"X-door1", "abc-door", "Z-door1",
                                             "cba-door"}));
  EXPECT_EQ(Posts()[2].origin, at202);
}

// Dupe.Dat keeps only the newest fingerprints: a copy of a post that the
// wall holds is known by the post itself. Every part of it counts.
TEST_F(MergeTest, APostOnTheWallIsKnownWithoutItsFingerprint) {
  const IncomingPost post{Author("Anna"), Text({"hello", "wall"}), 11};
  auto changed = [&](auto change) {
    IncomingPost p = post;
    change(p);
    return p;
  };
  std::vector<PostLine> recoloured = post.lines;
  recoloured[1].colours[2] = '\x4F';
  struct Case {
    std::string what;
    IncomingPost copy;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"the same post", post, false},
      {"under another fingerprint",
       changed([](auto& p) { p.fingerprint = 12; }), false},
      {"with empty lines behind it", changed([](auto& p) {
         p.lines.push_back({"", ""});
       }),
       false},
      {"anonymous", changed([](auto& p) { p.anonymous = 1; }), true},
      {"one colour byte", changed([&](auto& p) { p.lines = recoloured; }),
       true},
      {"one letter", changed([](auto& p) {
         p.lines = Text({"hello", "walL"});
       }),
       true},
      {"the date", changed([](auto& p) {
         p.date = {2026, 12, 2};
       }),
       true},
      {"the origin", changed([](auto& p) {
         p.origin = {2, 250, 11};
       }),
       true},
      {"the author", changed([](auto& p) { p.author = Author("Anne"); }), true},
  };
  for (const Case& c : cases) {
    Reset(store::NewSettings({2026, 12, 15}));
    PutPosts({post});
    Merge();
    fs::remove(wall / "Dupe.Dat");  // trimmed away by maintenance
    fs::remove(wall / "Outfiles/Msgs.dat");
    PutPosts({c.copy});
    state = {};
    state.isHub = true;
    Merge();
    EXPECT_EQ(Posts().size(), c.taken ? 2u : 1u) << c.what;
    EXPECT_EQ(state.postMerged, c.taken) << c.what;
    // A copy that is not taken is not passed on either.
    EXPECT_EQ(Queued(), c.taken ? 1u : 0u) << c.what;
  }
}

// The bad-word filter puts random symbols in place of a word without a
// replacement, so a stored post and the filtered copy differ there.
TEST_F(MergeTest, ACopyOfAFilteredPostIsKnown) {
  testing::WriteText(wall / "BadWord.TXT", "darn\r\nheck gosh\r\n");
  const UserRecord anna = Author("Anna");
  PutPosts({{anna, Text({"darn it, heck!", "darndarn"}), 21},
            {anna, Text({"no bad words"}), 22}});
  Merge();
  ASSERT_EQ(Posts().size(), 2u);
  std::vector<PostLine> stored = ReadRecordFile<PostLine>(wall / "MsgTxt.Dat");
  ASSERT_EQ(stored[0].text.substr(4), " it, gosh!");
  for (int again = 0; again < 5; ++again) {
    fs::remove(wall / "Dupe.Dat");
    Merge();
  }
  EXPECT_EQ(Posts().size(), 2u);
  // Where the stored post holds symbols, the copy must hold the bad word.
  fs::remove(wall / "Dupe.Dat");
  PutPosts({{anna, Text({"dern it, heck!", "darndarn"}), 21},
            {anna, Text({"darn it, heck?", "darndarn"}), 21}});
  Merge();
  EXPECT_EQ(Posts().size(), 4u);
}

// A late copy from a slow link does not bring back a post that the wall
// let go: one older than its keep days, or one its post limit pushed out.
TEST_F(MergeTest, PostsTheWallHasLetGoAreNotTakenBack) {
  const UserRecord anna = Author("Anna");
  auto dated = [&](store::StoredDate date, DupeEntry f) {
    return IncomingPost{
        anna, Text({"post " + std::to_string(f)}), f, {}, {2, 250, 10}, date};
  };
  store::SystemSettings keep10 = store::NewSettings({2026, 12, 15});
  keep10.keepPostDays = 10;
  Reset(keep10);  // today is 15 December
  state.isHub = true;
  PutPosts({dated({2026, 12, 4}, 1), dated({2026, 12, 5}, 2)});
  Merge();
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0].date, (store::StoredDate{2026, 12, 5}));
  EXPECT_EQ(Queued(), 1u);

  struct Case {
    std::vector<store::StoredDate> onWall;  // a wall of three posts at most
    store::StoredDate late;
    bool taken;
  };
  const std::vector<Case> cases = {
      {{{2026, 12, 10}, {2026, 12, 11}, {2026, 12, 12}}, {2026, 12, 9}, false},
      // Of the oldest post's day: the limit may have pushed it out.
      {{{2026, 12, 10}, {2026, 12, 11}, {2026, 12, 12}}, {2026, 12, 10}, false},
      {{{2026, 12, 10}, {2026, 12, 11}, {2026, 12, 12}}, {2026, 12, 11}, true},
      // A busy day fills the wall: that day's posts still come in.
      {{{2026, 12, 12}, {2026, 12, 12}, {2026, 12, 12}}, {2026, 12, 12}, true},
      {{{2026, 12, 12}, {2026, 12, 12}, {2026, 12, 12}}, {2026, 12, 11}, false},
      // A wall below its limit takes old posts.
      {{{2026, 12, 10}, {2026, 12, 11}}, {2026, 12, 1}, true},
  };
  store::SystemSettings limit3 = store::NewSettings({2026, 12, 15});
  limit3.maxPosts = 3;
  for (const Case& c : cases) {
    Reset(limit3);
    std::vector<IncomingPost> wallPosts;
    for (const store::StoredDate& d : c.onWall)
      wallPosts.push_back(
          dated(d, static_cast<DupeEntry>(wallPosts.size() + 1)));
    PutPosts(wallPosts);
    Merge();
    ASSERT_EQ(Posts().size(), c.onWall.size());
    fs::remove(wall / "Outfiles/Msgs.dat");
    state = {};
    state.isHub = true;
    PutPosts({dated(c.late, 9)});
    Merge();
    EXPECT_EQ(Posts().size(), c.onWall.size() + (c.taken ? 1 : 0))
        << c.late.day << " on a wall from " << c.onWall.front().day;
    EXPECT_EQ(Queued(), c.taken ? 1u : 0u) << c.late.day;
  }
}

// The sysop changed a post's lines, and switched another's anonymity: when
// a copy of either comes back as it was, after Dupe.Dat let go of its
// fingerprint, it is known and not taken for a new post; a new post of the
// same author and day is still taken. Also through the bad-word filter.
TEST_F(MergeTest, APostTheSysopChangedIsKnownAsItWas) {
  testing::WriteText(wall / "BadWord.TXT", "darn\r\n");
  store::SystemSettings settings = store::NewSettings({2026, 12, 15});
  const IncomingPost changed{Author("Anna"), Text({"darn it", "wall"}), 11};
  const IncomingPost switched{Author("Anna"), Text({"who wrote this"}), 12};
  const IncomingPost later{Author("Anna"), Text({"a later one"}), 13};
  Reset(settings);
  PutPosts({changed, switched});
  Merge();
  ASSERT_EQ(Posts().size(), 2u);
  {
    store::WallData sysop(dir);
    sysop.StartSession(0);
    sysop.Refresh();
    store::PostRef first = sysop.RefOf(1);
    ASSERT_EQ(first.number, 1);
    EXPECT_NE(first.lines[0].text, "darn it");  // filtered
    ASSERT_TRUE(sysop.ReplacePostLines(first, Text({"changed by the sysop"})));
    ASSERT_TRUE(sysop.SetAnonymous(sysop.RefOf(2), true));
    sysop.EndSession();
  }
  fs::remove(wall / "Dupe.Dat");  // trimmed away by maintenance
  fs::remove(wall / "Outfiles/Msgs.dat");
  PutPosts({changed, switched, later});
  state = {};
  state.isHub = true;
  Merge();
  std::vector<PostHeader> posts = Posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1].anonymous, 1);
  EXPECT_EQ(Queued(), 1u);  // only the later one is passed on
}

TEST_F(MergeTest, MissingFilesWarnWhenNothingIsUsable) {
  Merge();
  EXPECT_NE(out.str().find("WARNING, DATA FILES CORRUPTED!!!"),
            std::string::npos);
  EXPECT_FALSE(state.postMerged);
}

}  // namespace
}  // namespace murivane::mailer
