// The real program, started as a BBS starts it: a drop file in a
// directory, the node on the command line and the caller on a
// pseudo-terminal as its standard input and output.
#include <signal.h>

#include "testing/child_process.h"
#include "testing/pty_process.h"
#include "testing/tmux_screen.h"
#include "wall/testing/call_steps.h"
#include "wall/testing/door_directory.h"

namespace murivane::wall {
namespace {

// The door started as a BBS starts it.
class DoorProcess : public murivane::testing::PtyProcess {
 public:
  DoorProcess(const std::filesystem::path& dir,
              const std::vector<std::string>& args)
      : PtyProcess(dir, MURIV_PROGRAM, args) {}
};

// The four drop files, each naming "Ann Smith" on COM1 with ANSI and an
// hour, with the command-line word that chooses it.
struct DropKind {
  std::string word, file, text;
};

std::vector<DropKind> DropKinds() {
  std::vector<std::string> chain(16, "x"), callinfo(29, "x");
  chain[1] = "Ann Smith";
  chain[12] = "1";
  chain[13] = "1";
  chain[15] = "3600";
  callinfo[0] = "Ann Smith";
  callinfo[4] = "60";
  callinfo[5] = "COLOR";
  callinfo[28] = "COM1";
  return {
      {"RBBS", "DORINFO1.DEF",
       testing::DropText({"Test BBS", "Sy", "Op", "COM1", "38400 BAUD,N,8,1",
                          "0", "Ann", "Smith", "Town", "1", "10", "60"})},
      {"GAP", "DOOR.SYS", testing::DoorSys("Ann Smith")},
      {"WWIV", "CHAIN.TXT", testing::DropText(chain)},
      {"WILDCAT", "CALLINFO.BBS", testing::DropText(callinfo)},
  };
}

using DoorProgramTest = testing::DoorDirectoryFixture;

TEST_F(DoorProgramTest, EachDropFileStartsACall) {
  for (const DropKind& kind : DropKinds()) {
    std::filesystem::path drop = tmp / "node1";
    std::filesystem::create_directories(drop);
    murivane::testing::WriteText(drop / kind.file, kind.text);
    DoorProcess door(tmp.path(), {"1", kind.word, drop.string()});
    ASSERT_TRUE(door.Expect("Press Any Key.")) << kind.file << door.seen();
    door.Send("x");
    ASSERT_TRUE(door.Expect("Press any Key")) << kind.file;
    door.Send("\x1B");
    ASSERT_TRUE(door.Expect("uit Murivane")) << kind.file;
    door.Send("q");
    ASSERT_TRUE(door.Expect("Returning to BBS, hold on a sec...")) << kind.file;
    EXPECT_EQ(door.Wait(), 0) << kind.file;
    std::vector<store::UserRecord> users =
        Read<store::UserRecord>(store::names::kUsers);
    ASSERT_EQ(users.size(), 2u) << kind.file;
    EXPECT_EQ(users[1].name, "Ann Smith") << kind.file;
    EXPECT_EQ(users[1].lastRead, 1) << kind.file;
    EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
    std::filesystem::remove_all(drop);
  }
}

TEST_F(DoorProgramTest, MissingDropFileAndHangups) {
  // No drop file, or a node outside 1..250: the caller (on the terminal)
  // is told, and so is the BBS's log on standard error (the same terminal
  // here), with the node where it is one.
  struct Refusal {
    std::vector<std::string> args;
    std::string line;
  } refusals[] = {
      {{"1", (tmp / "nowhere").string()},
       "muriv: node 1: Bad or missing Dorinfo file (exit 21)"},
      {{"251"}, "muriv: Bad or missing Dorinfo file (exit 21)"},
      {{"0"}, "muriv: Bad or missing Dorinfo file (exit 21)"},
  };
  for (const Refusal& r : refusals) {
    DoorProcess door(tmp.path(), r.args);
    EXPECT_TRUE(door.Expect("Bad or missing Dorinfo file...Returning to BBS"))
        << r.args[0];
    EXPECT_TRUE(door.Expect(r.line)) << r.args[0] << door.seen();
    EXPECT_EQ(door.Wait(), 21);
  }
  murivane::testing::WriteText(tmp / "DORINFO1.DEF", DropKinds()[0].text);
  for (int signo : {SIGHUP, SIGTERM}) {
    DoorProcess door(tmp.path(), {"1"});
    ASSERT_TRUE(door.Expect("Press Any Key."));
    door.Send("x");
    ASSERT_TRUE(door.Expect("Press any Key"));
    door.Signal(signo);
    EXPECT_TRUE(door.Expect("muriv: node 1: Lost Carrier (exit 24)")) << signo;
    EXPECT_EQ(door.Wait(), 24) << signo;
    std::vector<store::UserRecord> users =
        Read<store::UserRecord>(store::names::kUsers);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].lastRead, 1);  // the session was written back
    EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
  }
}

// A new caller whose BBS gives his handle (DOOR.SYS line 36, here as
// ENiGMA writes it) is shown by it: his record keeps the drop file's name,
// which finds it at his next call, and his alias starts as his handle.
TEST_F(DoorProgramTest, ANewCallerIsShownByHisHandle) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[9] = "Ann Smith";
  lines[18] = "60";
  lines[19] = "GR";
  lines[34] = "Sysop";
  lines[35] = "Nightowl";
  for (const char* handle : {"Nightowl", "Owl"}) {
    lines[35] = handle;
    murivane::testing::WriteText(tmp / "DOOR.SYS", testing::DropText(lines));
    DoorProcess door(tmp.path(), {"2", "GAP"});
    ASSERT_NO_FATAL_FAILURE(testing::ToTheMenu(door)) << door.seen();
    ASSERT_NO_FATAL_FAILURE(testing::WriteUpToSave(door, "hello\x1A"));
    door.Send("\r");
    ASSERT_TRUE(door.Expect("uit Murivane")) << door.seen();
    door.Send("n");
    ASSERT_TRUE(door.Expect("Nightowl")) << handle << door.seen();
    door.Send("\x1Bq");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.seen().find("Ann Smith"), std::string::npos) << handle;
  }
  std::vector<store::UserRecord> users =
      Read<store::UserRecord>(store::names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].name, "Ann Smith");
  EXPECT_EQ(users[1].signature, "Nightowl");
}

// A new door directory in one step: without it the door ends with 2
// before it writes anything (the first caller does not take a wall nobody
// set up); after muriv-demo --setup the first caller gets in, as its Sysop.
TEST_F(DoorProgramTest, SetUpMakesADirectoryTheDoorStartsIn) {
  const std::filesystem::path drop = tmp / "node1";
  std::filesystem::create_directories(drop);
  murivane::testing::WriteText(drop / "DOOR.SYS",
                               testing::DoorSys("Ann Smith"));
  const std::filesystem::path wall = tmp / "doors" / "murivane";
  std::filesystem::create_directories(wall);
  {
    DoorProcess door(wall, {"1", "GAP", drop.string()});
    EXPECT_TRUE(door.Expect("The program has CRASHED!!!")) << door.seen();
    EXPECT_TRUE(door.Expect("muriv: node 1: Run-time error: ")) << door.seen();
    EXPECT_EQ(door.Wait(), 2);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(wall))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"ERROR.LOG"});
    std::filesystem::remove(wall / "ERROR.LOG");
  }
  murivane::testing::ChildProcess setup({.dir = tmp.path(),
                                         .program = MURIV_DEMO_PROGRAM,
                                         .args = {"--setup", wall.string()},
                                         .descriptors = {},
                                         .environment = {}});
  EXPECT_EQ(setup.Wait(), 0) << setup.standardError();
  EXPECT_EQ(setup.standardError(), "");
  DoorProcess door(wall, {"1", "GAP", drop.string()});
  ASSERT_TRUE(door.Expect("Press Any Key.")) << door.seen();
  door.Send("x");
  ASSERT_TRUE(door.Expect("Press any Key")) << door.seen();
  door.Send("\x1B");
  ASSERT_TRUE(door.Expect("ysop options")) << door.seen();
  door.Send("q");
  EXPECT_EQ(door.Wait(), 0);
  const std::vector<store::UserRecord> users =
      store::ReadRecordFile<store::UserRecord>(wall / "Users.Dat");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].name, "Ann Smith");
  EXPECT_EQ(users[0].access, store::kSysop);
}

// The BBS gives node 1 to a new caller while the door of the last one
// still runs there: the new caller is told on his line at once, the BBS's
// log learns why on standard error (the same terminal here), the door
// ends with 5, and the call on the node goes on.
TEST_F(DoorProgramTest, ANodeInUseIsToldOnTheLine) {
  murivane::testing::WriteText(tmp / "DOOR.SYS", testing::DoorSys("Ann Smith"));
  DoorProcess running(tmp.path(), {"1", "GAP"});
  ASSERT_TRUE(running.Expect("Press Any Key.")) << running.seen();
  murivane::testing::WriteText(tmp / "DOOR.SYS", testing::DoorSys("Bob Jones"));
  DoorProcess second(tmp.path(), {"1", "GAP"});
  EXPECT_TRUE(second.Expect("Node 1 is still in use...Returning to BBS"))
      << second.seen();
  EXPECT_TRUE(second.Expect(
      "muriv: node 1: another door still runs on this node (exit 5)"))
      << second.seen();
  EXPECT_EQ(second.Wait(), 5);
  running.Send("x");
  ASSERT_TRUE(running.Expect("Press any Key"));
  running.Send("\x1B");
  ASSERT_TRUE(running.Expect("uit Murivane"));
  running.Send("q");
  EXPECT_EQ(running.Wait(), 0);
  std::vector<store::UserRecord> users =
      Read<store::UserRecord>(store::names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].name, "Ann Smith");
}

// Why the call ended stays on the sysop's terminal once the door has gone:
// his console in a LOCAL session, his view (MURIV_VIEW) of a caller's call.
TEST_F(DoorProgramTest, TheSysopsTerminalKeepsWhyTheCallEnded) {
  {
    murivane::testing::TmuxScreen console("sleep 600");
    murivane::testing::PtyProcess door(
        tmp.path(), MURIV_PROGRAM, {"LOCAL"},
        {"MURIV_VIEW=" + console.Device(), "TERM=screen"});
    ASSERT_TRUE(console.WaitFor("Enter Your Name"));
    console.Keys("Ann Enter");
    ASSERT_TRUE(console.WaitFor("Press Any Key."));
    console.Keys("x");
    ASSERT_TRUE(console.WaitFor("Press any Key"));
    console.Keys("Escape");
    ASSERT_TRUE(console.WaitFor("uit Murivane"));
    console.Keys("q");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_TRUE(console.WaitFor("Returning to BBS, hold on a sec..."));
  }
  std::filesystem::path drop = tmp / "node2";
  std::filesystem::create_directories(drop);
  murivane::testing::WriteText(drop / "DOOR.SYS",
                               testing::DoorSys("Bob Jones"));
  murivane::testing::TmuxScreen view("sleep 600");
  murivane::testing::PtyProcess door(
      tmp.path(), MURIV_PROGRAM, {"2", "GAP", drop.string()},
      {"MURIV_VIEW=" + view.Device(), "TERM=screen"});
  ASSERT_NO_FATAL_FAILURE(testing::ToTheMenu(door)) << door.seen();
  ASSERT_TRUE(view.WaitFor("uit Murivane"));
  door.CloseTerminal();  // the caller hangs up
  EXPECT_EQ(door.Wait(), 24);
  EXPECT_TRUE(view.WaitFor("Lost Carrier...Returning to BBS"));
}

// Two nodes save their graffiti at the same moment: the posts' files are
// held while each post is written, so both arrive whole and apart.
TEST_F(DoorProgramTest, TwoNodesPostAtOnce) {
  const std::string names[] = {"Ann Smith", "Bob Jones"};
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int node = 1; node <= 2; ++node) {
    std::filesystem::path drop = tmp / ("node" + std::to_string(node));
    std::filesystem::create_directories(drop);
    murivane::testing::WriteText(drop / "DOOR.SYS",
                                 testing::DoorSys(names[node - 1]));
    doors.push_back(std::make_unique<DoorProcess>(
        tmp.path(),
        std::vector<std::string>{std::to_string(node), "GAP", drop.string()}));
  }
  for (int i = 0; i < 2; ++i) {
    DoorProcess& door = *doors[static_cast<std::size_t>(i)];
    ASSERT_NO_FATAL_FAILURE(testing::ToTheMenu(door)) << door.seen();
    ASSERT_NO_FATAL_FAILURE(
        testing::WriteUpToSave(door, "from " + names[i] + "\rsecond line\x1A"));
  }
  doors[0]->Send("\r");
  doors[1]->Send("\r");
  for (auto& door : doors) {
    ASSERT_TRUE(door->Expect("uit Murivane")) << door->seen();
    door->Send("q");
    EXPECT_EQ(door->Wait(), 0);
  }

  std::vector<store::UserRecord> users =
      Read<store::UserRecord>(store::names::kUsers);
  std::vector<store::PostHeader> posts =
      Read<store::PostHeader>(store::names::kMsgs);
  std::vector<store::PostLine> lines =
      Read<store::PostLine>(store::names::kMsgTxt);
  ASSERT_EQ(users.size(), 3u);
  ASSERT_EQ(posts.size(), 3u);
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t p = 1; p < 3; ++p) {
    const store::PostHeader& post = posts[p];
    ASSERT_EQ(post.lastLine - post.firstLine, 1);
    ASSERT_GE(post.firstLine, 3);
    ASSERT_LE(post.lastLine, 6);
    const std::string& author =
        users[static_cast<std::size_t>(post.author - 1)].name;
    EXPECT_EQ(lines[static_cast<std::size_t>(post.firstLine - 1)].text,
              "from " + author);
    EXPECT_EQ(lines[static_cast<std::size_t>(post.lastLine - 1)].text,
              "second line");
  }
  EXPECT_NE(posts[1].author, posts[2].author);
}

}  // namespace
}  // namespace murivane::wall
