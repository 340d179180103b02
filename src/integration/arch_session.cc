// One scripted session of the real programs, built for one architecture,
// whose files scripts/check-arch-agreement compares byte for byte with the
// same session of the other architectures' builds. Not a test of its own:
// the comparison is the check. The session is run in two halves:
//
//   MURIV_SESSION_DIR=DIR arch_session --gtest_filter=ArchSession.Send
//     the far wall (DIR/far): a caller posts with colours, murlink OUT
//     packs it for the home wall.
//   MURIV_SESSION_DIR=DIR MURIV_SESSION_PACKETS=OUTFILES arch_session
//       --gtest_filter=ArchSession.Receive
//     the home wall (DIR/home): a caller posts with colours, murlink IN OUT
//     merges the packets found in OUTFILES (made by another
//     architecture's build) and sends the home post on, murivscr writes
//     the bulletins, the web page and the feed.
//
// The programs' clocks come from the tests' own clock library
// (testing/fake_clock) built for the program's architecture, preloaded
// through the emulator where there is one (Debian 12's libfaketime does not
// reach the 64-bit time calls of a 32-bit build): murlink and murivscr run
// with the clock stopped at one moment, so that packet names, netmail dates
// and everything else agree between runs; the door, whose waits for keys
// need a clock that moves, starts on the same day at the same moment (it
// stores dates alone). The queue files get one fixed time before they are
// packed, which is the time the ZIP entries carry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/file_names.h"
#include "store/records.h"
#include "store/testing/record_files.h"
#include "testing/child_process.h"
#include "testing/pty_process.h"
#include "testing/temp_dir.h"
#include "wall/testing/call_steps.h"
#include "wall/testing/door_directory.h"

namespace murivane {
namespace {

namespace fs = std::filesystem;

const store::StoredDate kDay{2024, 3, 5};

// The clock library of the build, with the moment as its clock (in UTC):
// "@" before it starts a clock that moves from there.
std::vector<std::string> FakeClock(const std::string& moment) {
  return {"LD_PRELOAD=" FAKE_CLOCK_LIBRARY, "MURIV_FAKE_CLOCK=" + moment,
          "TZ=UTC"};
}
const std::string kMoment = "2024-03-05 21:45:30";

fs::path SessionDir() {
  const char* dir = std::getenv("MURIV_SESSION_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

struct Wall {
  std::string name;
  std::string address;
  store::NetAddress net;
  std::string route;  // the one BBS it sends to
};

// A new wall with its sysop and InterBBS switched on, dated kDay.
void MakeWall(const fs::path& dir, const Wall& wall) {
  for (const char* sub : {"netmail", "inbound"})
    fs::create_directories(dir / sub);
  testing::WriteText(dir / "IBBS.CFG", wall.name + "\r\n" + wall.address +
                                           "\r\n" + (dir / "netmail").string() +
                                           "\r\n" + (dir / "inbound").string() +
                                           "\r\nMRV\r\nBINKLEY\r\n");
  testing::WriteText(dir / "ROUTE.CFG", wall.route + "\r\n");
  store::SystemSettings settings = store::NewSettings(kDay);
  settings.echoOn = 1;
  settings.ownSignature.address = wall.net;
  store::WriteRecordFile<store::SystemSettings>(dir / store::names::kSysInfo,
                                                {settings});
  store::UserRecord sysop;
  sysop.name = sysop.signature = "SYSOP";
  sysop.signatureColours = "\x0E";
  sysop.lastOn = kDay;
  sysop.access = store::kSysop;
  store::WriteRecordFile<store::UserRecord>(dir / store::names::kUsers,
                                            {sysop});
  wall::testing::WriteOpeningScreen(dir);
}

// A caller on node 1 writes two lines in colours (yellow on blue, light
// red, light green) with PC characters above 127 (two blocks from the
// special picker, typed accented letters), not anonymous, and sends them
// to the other BBSs.
void PostWithColours(const fs::path& dir, const std::string& caller) {
  const fs::path drop = dir / "node1";
  fs::create_directories(drop);
  testing::WriteText(drop / "DOOR.SYS", wall::testing::DoorSys(caller));
  testing::PtyProcess door(dir, MURIV_PROGRAM, {"1", "GAP", drop.string()},
                           FakeClock("@" + kMoment));
  // Past the opening screen and the empty wall to the menu. Any key leaves
  // an empty wall.
  ASSERT_TRUE(door.Expect("Press Any Key.")) << door.seen();
  door.Send("x");
  ASSERT_TRUE(door.Expect("Press any Key.")) << door.seen();
  door.Send("x");
  ASSERT_TRUE(door.Expect("uit Murivane")) << door.seen();
  ASSERT_NO_FATAL_FAILURE(wall::testing::WriteUpToSave(
      door,
      "~O|BHello from " + caller + " \\T\\T \x82t\x82~M red\r~Kand green\x1A"))
      << door.seen();
  door.Send("y");
  ASSERT_TRUE(door.Expect("Send this to other BBS's(Y/n)? ")) << door.seen();
  door.Send("y");
  ASSERT_TRUE(door.Expect("uit Murivane")) << door.seen();
  door.Send("q");
  ASSERT_TRUE(door.Expect("Returning to BBS")) << door.seen();
  EXPECT_EQ(door.Wait(), 0);
  fs::remove_all(drop);
  // The colours arrived as picked: yellow on blue opens the first line.
  std::vector<store::PostLine> lines =
      store::ReadRecordFile<store::PostLine>(dir / store::names::kMsgTxt);
  ASSERT_GE(lines.size(), 2u);
  const std::string& first = lines[lines.size() - 2].colours;
  const std::string& second = lines.back().colours;
  ASSERT_FALSE(first.empty() || second.empty());
  EXPECT_EQ(first[0], '\x1E');
  EXPECT_NE(lines[lines.size() - 2].text.find("\xDB\xDB \x82t\x82"),
            std::string::npos);
  EXPECT_EQ(second[0] & 0x0F, 10);
}

void RunProgram(const fs::path& dir, const std::string& program,
                const std::vector<std::string>& args) {
  testing::ChildProcess run({.dir = dir,
                             .program = program,
                             .args = args,
                             .descriptors = {},
                             .environment = FakeClock(kMoment)});
  EXPECT_EQ(run.Wait(120), 0)
      << program << " " << args.front() << ": " << run.standardError();
}

// The ZIP entries carry the queue files' times: one fixed time for all.
void PinQueueTimes(const fs::path& dir) {
  const timespec pinned[2] = {{1709675130, 0}, {1709675130, 0}};
  for (const fs::directory_entry& e :
       fs::directory_iterator(dir / "Outfiles")) {
    if (!e.is_regular_file()) continue;
    ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), pinned, 0), 0);
  }
}

TEST(ArchSession, Send) {
  const fs::path root = SessionDir();
  ASSERT_FALSE(root.empty()) << "MURIV_SESSION_DIR names the session";
  const fs::path far = root / "far";
  MakeWall(far, {"Far Wall", "1:1/9", {1, 1, 9}, "1:1/1"});
  ASSERT_NO_FATAL_FAILURE(PostWithColours(far, "Ann Farley"));
  ASSERT_NO_FATAL_FAILURE(PinQueueTimes(far));
  RunProgram(far, MURLINK_PROGRAM, {"OUT"});
}

TEST(ArchSession, Receive) {
  const fs::path root = SessionDir();
  const char* packets = std::getenv("MURIV_SESSION_PACKETS");
  ASSERT_FALSE(root.empty() || packets == nullptr)
      << "MURIV_SESSION_DIR names the session, MURIV_SESSION_PACKETS the "
         "Outfiles of another architecture's far wall";
  const fs::path home = root / "home";
  MakeWall(home, {"Home Wall", "1:1/1", {1, 1, 1}, "1:1/2"});
  ASSERT_NO_FATAL_FAILURE(PostWithColours(home, "Bob Homer"));
  int delivered = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(packets))
    if (e.path().extension() == ".MRV") {
      fs::copy_file(e.path(), home / "inbound" / e.path().filename());
      ++delivered;
    }
  ASSERT_EQ(delivered, 1) << packets;
  ASSERT_NO_FATAL_FAILURE(PinQueueTimes(home));
  RunProgram(home, MURLINK_PROGRAM, {"IN", "OUT"});
  EXPECT_TRUE(fs::is_empty(home / "inbound"));
  RunProgram(home, MURIVSCR_PROGRAM, {"-L20", "-Wwall.html", "-Jwall.json"});
  std::vector<store::PostHeader> posts =
      store::ReadRecordFile<store::PostHeader>(home / store::names::kMsgs);
  EXPECT_EQ(posts.size(), 2u) << "the home post and the far one";
}

}  // namespace
}  // namespace murivane
