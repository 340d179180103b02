#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "base/program_info.h"
#include "export/screen_export.h"
#include "store/presence.h"
#include "store/testing/wall_fixture.h"

namespace murivane::exporter {
namespace {

using store::names::kMsgTxt;

const std::string kEsc = "\x1B";
std::string Bars(std::size_t n) { return std::string(n, '\xC4'); }
std::string Sgr(const char* codes) { return kEsc + "[0;" + codes + "m"; }
// The bulletins' heading names the release that --version names.
const std::string kTitle = "Murivane V" + std::string(base::ReleaseVersion());

store::RandomSource Zero() {
  return [](unsigned) { return 0u; };
}

TEST(ExportOptionsTest, ParsesTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    ExportOptions expected;
  };
  const ExportOptions none;
  const Case cases[] = {
      {{}, none},
      {{"-awall.ans", "-Tbull/wall.txt", "-htop", "-Fend", "-L3"},
       {"WALL.ANS", "BULL/WALL.TXT", "TOP", "END", 3, "", "", "", {}, ""}},
      {{"-L007"}, {"MURIV.ANS", "MURIV.ASC", "", "", 7, "", "", "", {}, ""}},
      // More than any wall holds: every post.
      {{"-L99999999999"},
       {"MURIV.ANS", "MURIV.ASC", "", "", INT_MAX, "", "", "", {}, ""}},
      {{"-L50", "-L7", "plain", "-Qzz", "-", "--x"},
       {"MURIV.ANS",
        "MURIV.ASC",
        "",
        "",
        7,
        "",
        "",
        "",
        {"plain", "-Qzz", "-", "--x"},
        ""}},
      // The web side's names keep their case; the others are upper-cased.
      {{"-wpub/Wall.html", "-JFeed.Json", "-sMine.css", "-aWall.ans"},
       {"WALL.ANS",
        "MURIV.ASC",
        "",
        "",
        0,
        "pub/Wall.html",
        "Feed.Json",
        "Mine.css",
        {},
        ""}},
      {{"-W/var/www/Wall.html", "-A/bbs/.wall"},
       {"/BBS/.WALL",
        "MURIV.ASC",
        "",
        "",
        0,
        "/var/www/Wall.html",
        "",
        "",
        {},
        ""}},
  };
  for (const Case& c : cases) {
    ExportOptions got = ParseExportOptions(c.args);
    EXPECT_EQ(got.ansiFile, c.expected.ansiFile);
    EXPECT_EQ(got.textFile, c.expected.textFile);
    EXPECT_EQ(got.header, c.expected.header);
    EXPECT_EQ(got.footer, c.expected.footer);
    EXPECT_EQ(got.lastPosts, c.expected.lastPosts);
    EXPECT_EQ(got.webPage, c.expected.webPage);
    EXPECT_EQ(got.jsonFeed, c.expected.jsonFeed);
    EXPECT_EQ(got.styleSheet, c.expected.styleSheet);
    EXPECT_EQ(got.ignored, c.expected.ignored);
    EXPECT_EQ(got.problem, "") << c.args.front();
  }
}

// A known letter without its value, a name of a folder, or an -L that is no
// whole number from 1 up: the first such parameter is the problem.
TEST(ExportOptionsTest, AnOptionWithoutAUsableValueIsAProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const Case cases[] = {
      {{"-A"}, "-A needs a name right after the letter, as in -AMURIV.ANS"},
      {{"-a"}, "-a needs a name right after the letter, as in -aMURIV.ANS"},
      {{"-T"}, "-T needs a name right after the letter, as in -TMURIV.ASC"},
      {{"-h"}, "-h needs a name right after the letter, as in -hTOP"},
      {{"-hTOP", "-F"}, "-F needs a name right after the letter, as in -FEND"},
      {{"-W"}, "-W needs a name right after the letter, as in -Wwall.html"},
      {{"-J"}, "-J needs a name right after the letter, as in -Jwall.json"},
      {{"-S"}, "-S needs a name right after the letter, as in -Swall.css"},
      {{"-W/var/www/"},
       "-W/var/www/ names a folder, not a file; use a name as in -Wwall.html"},
      {{"-Tbull/."},
       "-Tbull/. names a folder, not a file; use a name as in -TMURIV.ASC"},
      {{"-A.."},
       "-A.. names a folder, not a file; use a name as in -AMURIV.ANS"},
      {{"-L"}, "-L needs a number of posts from 1 up, as in -L20"},
      {{"-L0"}, "-L0: -L takes a number of posts from 1 up, as in -L20"},
      {{"-Lx"}, "-Lx: -L takes a number of posts from 1 up, as in -L20"},
      {{"-L-4"}, "-L-4: -L takes a number of posts from 1 up, as in -L20"},
      {{"-L12x"}, "-L12x: -L takes a number of posts from 1 up, as in -L20"},
      {{"-L+3"}, "-L+3: -L takes a number of posts from 1 up, as in -L20"},
      // The first one is told; a later good value does not mend it.
      {{"-A", "-L0", "-AWALL.ANS"},
       "-A needs a name right after the letter, as in -AMURIV.ANS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseExportOptions(c.args).problem, c.problem) << c.args.front();
}

// Above every node number (1..250), never one that is held.
TEST(ExporterId, NeverANodeNumberNorOneThatIsHeld) {
  std::vector<std::uint8_t> held = {0, 1, 250, 251, 252, 254, 255};
  for (unsigned pick : {0u, 1u, 5u})
    EXPECT_EQ(
        ChooseExporterId(held, [pick](unsigned bound) { return pick % bound; }),
        253);
  held.push_back(253);
  EXPECT_EQ(ChooseExporterId(held, [](unsigned) { return 0u; }), std::nullopt);
}

class ExportTest : public store::WallFixture {
 protected:
  int Run(std::vector<std::string> args) {
    console.clear();
    return RunExporter(args, dir, Zero(), console);
  }
  std::string File(const std::string& name) {
    auto bytes = testing::ReadBytes(dir.PathOf(name));
    return std::string(bytes.begin(), bytes.end());
  }
  void EchoSettings(store::SystemSettings& s) {
    s.echoOn = 1;
    s.ownSignature.address = {1, 100, 1};
  }
  std::string console;
};

TEST_F(ExportTest, EmptyWall) {
  Write<store::SystemSettings>(store::names::kSysInfo,
                               {store::NewSettings(today())});
  ASSERT_EQ(Run({}), 0);
  EXPECT_EQ(console, "Text and ANSI screens created.");
  std::string footerText = Bars(63) + "\xAF The System \xAE" + Bars(2);
  EXPECT_EQ(File("MURIV.ASC"), kTitle + "\r\n" + Bars(79) + "\r\n" +
                                   "  Hey man, where's the Grafitti?\r\n" +
                                   footerText + "\r\n");
  EXPECT_EQ(File("MURIV.ANS"),
            Sgr("1;40;36") + kEsc + "[2J" + kEsc + "[H" + kTitle + "\r\n" +
                Sgr("1;40;37") + Bars(79) + "\r\n  " + Sgr("1;40;33") +
                "Hey man, where's the Grafitti?\r\n" + Sgr("1;40;37") +
                Bars(63) + "\xAF " + Sgr("1;40;31") + "The System" +
                Sgr("1;40;37") + " \xAE" + Bars(2) + "\r\n");
}

TEST_F(ExportTest, OnePostWithItsColoursAndFooter) {
  store::UserRecord ann = User("Ann", today());
  ann.signature = "Ann";
  ann.signatureColours = "\x1C\xFF\x0A";  // light red on blue, then light green
  WriteWall({ann}, {{1, 3, today()}}, store::NewSettings(today()));
  Write<store::PostLine>(kMsgTxt,
                         {{"Hi", "\x4E\xFF"}, {"", ""}, {"x", "\xFF"}});
  ASSERT_EQ(Run({}), 0);
  std::string footer = Bars(70) + "\xAF Ann \xAE" + Bars(2);
  EXPECT_EQ(File("MURIV.ASC"), kTitle + "\r\n" + Bars(79) +
                                   "\r\n  Hi\r\n  \r\n  x\r\n" + footer +
                                   "\r\n");
  std::string ansi = File("MURIV.ANS");
  std::string rows = ansi.substr(ansi.find(Bars(79)) + 81);
  EXPECT_EQ(rows, "  " + Sgr("1;41;33") + "Hi\r\n  \r\n  x\r\n" +
                      Sgr("1;40;37") + Bars(70) + "\xAF " + Sgr("1;44;31") +
                      "An" + Sgr("1;40;32") + "n" + Sgr("1;40;37") + " \xAE" +
                      Bars(2) + "\r\n");
  EXPECT_EQ(File("MURIV.ASC").find('\x1B'), std::string::npos);
}

TEST_F(ExportTest, Ranges) {
  std::vector<PostSpec> posts(10, PostSpec{1, 3, today()});
  WriteWall({User("A", today())}, posts, store::NewSettings(today()));
  struct Case {
    std::vector<std::string> args;
    int first;
  };
  for (const Case& c : {Case{{}, 6}, Case{{"-L3"}, 8}, Case{{"-L50"}, 1},
                        Case{{"-L10"}, 1}, Case{{"-L9"}, 2}}) {
    ASSERT_EQ(Run(c.args), 0);
    std::string text = File("MURIV.ASC");
    int shown = 0;
    for (int p = 1; p <= 10; ++p) {
      bool present =
          text.find("  p" + std::to_string(p) + " 1\r\n") != std::string::npos;
      EXPECT_EQ(present, p >= c.first) << "post " << p;
      shown += present;
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\xAF'), shown);
  }
  // A count that is not one is refused, and the last run's bulletins stay.
  const std::string before = File("MURIV.ASC");
  for (const char* count : {"-L0", "-Lx"}) {
    EXPECT_EQ(Run({count}), kUsageExit);
    EXPECT_EQ(console.rfind(std::string(count) + ": -L takes", 0), 0u)
        << console;
    EXPECT_EQ(File("MURIV.ASC"), before);
  }
}

TEST_F(ExportTest, LocalPostsNeverShowWhereTheyCameFrom) {
  store::SystemSettings s = store::NewSettings(today());
  EchoSettings(s);
  s.showDates = 1;
  WriteWall({User("A", today())}, {{1, 1, {2005, 3, 4}}, {1, 1, {1996, 2, 1}}},
            s);
  auto headers = Read<store::PostHeader>(store::names::kMsgs);
  headers[1].origin = {2, 5, 7};
  Write(store::names::kMsgs, headers);
  Write<store::BbsSignature>(store::names::kSig,
                             {{{}, {2, 5, 7}, "Elsewhere", "\x0B"}});
  ASSERT_EQ(Run({}), 0);
  std::string text = File("MURIV.ASC");
  EXPECT_NE(text.find("\xAF A on 3/4/5 \xAE"), std::string::npos);
  EXPECT_NE(text.find("\xAF A @ Elsewhere on 2/1/96 \xAE"), std::string::npos);
}

TEST_F(ExportTest, HeaderAndFooterFiles) {
  WriteWall({User("A", today())}, {{1, 1, today()}},
            store::NewSettings(today()));
  testing::WriteText(tmp / "top.ans",
                     "TOP LINE\n" + std::string(1000, 'w') + "\r\n\x1ASAUCE");
  testing::WriteText(tmp / "END.ASC", "the end");
  ASSERT_EQ(Run({"-Htop", "-Fend"}), 0);
  std::string ansi = File("MURIV.ANS");
  EXPECT_EQ(ansi.rfind("TOP LINE\r\n" + std::string(255, 'w') + "\r\n" +
                           Sgr("1;40;36") + kTitle + "\r\n",
                       0),
            0u);
  EXPECT_EQ(ansi.find(kEsc + "[2J"), std::string::npos);
  std::string text = File("MURIV.ASC");
  EXPECT_EQ(text.rfind(kTitle + "\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 9), "the end\r\n");
}

TEST_F(ExportTest, LeavesOtherEntriesInInuseAndNoTemporaryFiles) {
  WriteWall({User("A", today())}, {{1, 1, today()}},
            store::NewSettings(today()));
  testing::WriteBytes(tmp / "Inuse.Dat", {1, 9, 3});
  // Live nodes, each holding its presence lock.
  store::Presence one(dir, 1), nine(dir, 9), three(dir, 3);
  testing::WriteText(tmp / "MURIV.ANS", "old");
  ASSERT_EQ(Run({"-Tout.txt"}), 0);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            (std::vector<std::uint8_t>{1, 9, 3}));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Inuse.Dat", "MURIV.ANS", "MsgTxt.Dat", "Msgs.Dat",
                       "OUT.TXT", "SysInfo.Dat", "Users.Dat", "Wall.Lck"}));
  EXPECT_NE(File("MURIV.ANS"), "old");
}

// "-A" alone once ended in a run-time I/O error with the exit code of a
// busy file. It is a usage error now, found before the wall is touched.
TEST_F(ExportTest, AnOptionWithoutItsNameIsAUsageError) {
  WriteWall({User("A", today())}, {{1, 1, today()}},
            store::NewSettings(today()));
  EXPECT_EQ(Run({"-L2", "-A"}), kUsageExit);
  EXPECT_EQ(console.rfind("-A needs a name right after the letter", 0), 0u)
      << console;
  EXPECT_NE(console.find("\nUsage: murivscr [-Aname] [-Tname] [-Hname] "
                         "[-Fname] [-Ln] [-Wname]\n                [-Jname] "
                         "[-Sname]\nSee murivscr --help.\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(std::filesystem::exists(tmp / "MURIV.ASC"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "Inuse.Dat"));
}

TEST_F(ExportTest, BadInputGivesASoundResultOrAClearError) {
  WriteWall({User("A", today())}, {{1, 2, today()}, {1, 2, today()}},
            store::NewSettings(today()));
  auto headers = Read<store::PostHeader>(store::names::kMsgs);
  headers[1].firstLine = 3000;  // outside MsgTxt.Dat
  headers[1].lastLine = 32000;
  Write(store::names::kMsgs, headers);
  testing::WriteBytes(tmp / "Users.Dat",
                      std::vector<std::uint8_t>(150, 0xEE));  // truncated
  ASSERT_EQ(Run({"-L2"}), 0);
  std::string text = File("MURIV.ASC");
  EXPECT_NE(text.find("  p1 2\r\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\xAF'), 2);

  EXPECT_NE(Run({"-A" + std::string(300, 'x')}), 0);
  EXPECT_NE(console.find("Runtime error"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"),
            0u);  // entry removed anyway

  std::filesystem::remove(tmp / "MsgTxt.Dat");  // posts without their lines
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
}

}  // namespace
}  // namespace murivane::exporter
