#include "doorkit/drop_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/exit.h"
#include "base/testing/exit_code.h"
#include "doorkit/start_door.h"
#include "doorkit/testing/test_caller.h"
#include "testing/temp_dir.h"

namespace murivane::doorkit {
namespace {

using base::ExitCodeOf;
using murivane::testing::TempDir;
using murivane::testing::WriteText;
using testing::TestCaller;

std::string Dorinfo(std::string port, std::string graphics,
                    std::string minutes) {
  return "Dark Castle\r\nGREG\r\nSYSOP\r\n" + port +
         "\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nDALLAS\r\n" + graphics +
         "\r\n100\r\n" + minutes + "\r\n";
}

std::string DoorSys(std::string port, std::string minutes, std::string gr) {
  std::string text = port + "\r\n";
  for (int line = 2; line <= 20; ++line) {
    if (line == 10)
      text += "Jane Doe\r\n";
    else if (line == 19)
      text += minutes + "\r\n";
    else if (line == 20)
      text += gr + "\r\n";
    else
      text += "x\r\n";
  }
  return text;
}

TEST(CommandLineTest, NamesTimeNodeAndPort) {
  CommandLine a = ParseCommandLine({"-Fjohn", "-Lsmith", "3", "-T600"});
  EXPECT_EQ(a.drop.dropName, "JOHN SMITH");
  EXPECT_EQ(a.drop.dropSeconds, 600);
  EXPECT_EQ(a.nodeText, "3");
  EXPECT_TRUE(a.nodeGiven);
  EXPECT_FALSE(a.telnet);
  EXPECT_FALSE(a.utf8);
  CommandLine t = ParseCommandLine({"-telnet", "/UTF8", "-T60"});
  EXPECT_TRUE(t.telnet);
  EXPECT_TRUE(t.utf8);
  EXPECT_EQ(t.drop.dropSeconds, 60);
  EXPECT_FALSE(ParseCommandLine({"-TELNETS"}).telnet);
  EXPECT_FALSE(t.socket.has_value());
  // What follows -SOCKET keeps its spelling; the last one counts.
  EXPECT_EQ(ParseCommandLine({"-SOCKET23", "/socketBBS.Example:2323"}).socket,
            "BBS.Example:2323");
  EXPECT_EQ(ParseCommandLine({"-socket"}).socket, "");
  for (auto [text, node] : {std::pair<std::string, int>{"1", 1},
                            {"9", 9},
                            {"250", 250},
                            {"007", 7},
                            {"0", 0},
                            {"251", 0},
                            {"+5", 0},
                            {"", 0},
                            {"LOCAL", 0}})
    EXPECT_EQ(NodeNumber(text).value_or(0), node) << text;
  CommandLine b = ParseCommandLine({"/Lsmith", "/Fjohn", "-COM2,IRQ5,2E8"});
  EXPECT_EQ(b.drop.dropName, "JOHN SMITH");
  EXPECT_FALSE(b.fossilMode);
  EXPECT_EQ(b.drop.dropPort, 2);
  CommandLine c =
      ParseCommandLine({"gap", "/bbs/Node1", "LOCAL", "-X", "-T-5"});
  EXPECT_EQ(c.drop.dropType, 2);
  EXPECT_EQ(c.directory, "/bbs/Node1/");  // a path, not an option
  EXPECT_EQ(c.nodeText, "LOCAL");
  EXPECT_EQ(c.drop.dropSeconds, 0);
  // A name too long for the system to look up is an (unknown) option.
  CommandLine d = ParseCommandLine({"/" + std::string(5000, 'x')});
  EXPECT_TRUE(d.directory.empty());
  std::uint32_t v = 0;
  EXPECT_TRUE(HexValue("2e8", v));
  EXPECT_EQ(v, 0x2E8u);
  EXPECT_FALSE(HexValue("2g", v));
}

// Options with a letter the door does not know are ignored and listed, as
// given; everything the door takes, directories included, is not.
TEST(CommandLineTest, ListsIgnoredOptions) {
  struct Case {
    std::string arg;
    bool ignored;
  };
  const Case cases[] = {
      {"-X", true},
      {"/q", true},  // no such directory: a DOS-style option
      {"-", true},
      {"/", false},  // the root directory
      {"--help", true},
      {"-Bios", true},
      {"-Fjohn", false},
      {"/Lsmith", false},
      {"-T600", false},
      {"-Tjunk", false},  // a time allowance, though not a number
      {"-COM2,IRQ5,2E8", false},
      {"/com1", false},
      {"-telnet", false},
      {"-SOCKET2323", false},
      {"/Socket[::1]:23", false},
      {"-SOCKET", false},  // a -SOCKET without a port ends the door instead
      {"-SOCK", true},
      {"-UTF8", false},
      {"3", false},
      {"LOCAL", false},
      {"bios", false},
      {"GAP", false},
      {"door32", false},
      {"/tmp", false},  // an existing directory
      {"/bbs/node1", false},
      {"node1", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    if (c.ignored) want.push_back(c.arg);
    EXPECT_EQ(ParseCommandLine({c.arg}).ignoredOptions, want) << c.arg;
  }
  EXPECT_EQ(
      ParseCommandLine({"-x", "1", "GAP", "-y", "/bbs/node1"}).ignoredOptions,
      (std::vector<std::string>{"-x", "-y"}));
}

TEST(DropFileTest, EachFormatGivesItsItems) {
  struct Case {
    int type;
    std::string content;
    std::string name;
    int port;
    int graphics;
    std::int32_t seconds;
  } cases[] = {
      {1, Dorinfo("COM2", "1", "45"), "JOHN SMITH", 2, 1, 2700},
      {1, Dorinfo("COM0", "0", "10"), "JOHN SMITH", 0, 2, 600},
      {2, DoorSys("COM1:", "30", "GR"), "Jane Doe", 1, 1, 1800},
      {2, DoorSys("COM1:", "30", "NG"), "Jane Doe", 1, 2, 1800},
      {3, "1\nBOB\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\n3\n1\nx\n12\n", "BOB", 3, 1,
       720},
      {4, "AL\nx\nx\nx\n5\nCOLOR\n", "AL", 0, 1, 300},
  };
  for (const auto& c : cases) {
    DropInfo info;
    ApplyDropFile(c.type, c.content, info);
    EXPECT_EQ(info.dropName, c.name) << c.type;
    EXPECT_EQ(info.dropPort, c.port) << c.type;
    EXPECT_EQ(info.dropGraphics, c.graphics) << c.type;
    EXPECT_EQ(info.dropSeconds, c.seconds) << c.type;
  }
  DropInfo dorinfo;
  ApplyDropFile(1, Dorinfo("COM1", "1", "5"), dorinfo);
  EXPECT_EQ(dorinfo.dropSysop, "GREG SYSOP");
  EXPECT_EQ(dorinfo.dropBoard, "Dark Castle");
}

// A caller's name (or a BBS's) with terminal controls in it still lets the
// caller in, with the controls blanked.
TEST(DropFileTest, ControlsInNamesAreBlanked) {
  const std::string hostile = "Ann\x1b]0;owned\a\x1b[2J\b";
  const std::string blanked = "Ann ]0;owned  [2J ";
  DropInfo door;
  std::string doorSys = DoorSys("COM1:", "5", "GR");
  doorSys.replace(doorSys.find("Jane Doe"), 8, hostile);
  ApplyDropFile(2, doorSys, door);
  EXPECT_EQ(door.dropName, blanked);
  DropInfo dorinfo;
  ApplyDropFile(1, hostile + "\r\n" + hostile + "\r\nS\r\nCOM1\r\n", dorinfo);
  EXPECT_EQ(dorinfo.dropBoard, blanked);
  EXPECT_EQ(dorinfo.dropSysop, blanked + " S");
  CommandLine cl = ParseCommandLine({"-F" + hostile, "-L\x1b[H"});
  EXPECT_EQ(cl.drop.dropName, "ANN ]0;OWNED  [2J   [H");
}

std::string Door32(std::vector<std::string> lines,
                   const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

const std::vector<std::string> kDoor32Telnet = {
    "2",  "7", "115200", "Some BBS 1.0", "42", "Ann Smith", "ann", "100",
    "45", "1", "3"};

// DOOR32.SYS: the comm type and handle say where the caller is; a file
// without them (or with junk in them) is bad; the emulation and the node
// are read as numbers.
TEST(DropFileTest, Door32Lines) {
  auto with = [](std::size_t line, std::string text) {
    std::vector<std::string> lines = kDoor32Telnet;
    lines[line - 1] = std::move(text);
    return lines;
  };
  std::vector<std::string> shortFile(kDoor32Telnet.begin(),
                                     kDoor32Telnet.begin() + 2);
  struct Case {
    const char* name;
    std::string content;
    bool usable;
    int commType, handle, node, graphics;
    std::string callerName;
    std::int32_t seconds;
  } cases[] = {
      {"telnet", Door32(kDoor32Telnet), true, 2, 7, 3, 1, "Ann Smith", 2700},
      {"serial, LF only", Door32(with(1, "1"), "\n"), true, 1, 7, 3, 1,
       "Ann Smith", 2700},
      {"local", Door32(with(1, "0")), true, 0, 7, 3, 1, "Ann Smith", 2700},
      {"ASCII", Door32(with(10, "0")), true, 2, 7, 3, 2, "Ann Smith", 2700},
      {"emulation 2 is ANSI", Door32(with(10, "2")), true, 2, 7, 3, 1,
       "Ann Smith", 2700},
      {"two lines only", Door32(shortFile), true, 2, 7, kMissing, 1, "", 0},
      {"comm type only", "2\r\n", false, 2, kMissing, kMissing, 1, "", 0},
      {"empty", "", false, kMissing, kMissing, kMissing, 1, "", 0},
      {"comm type 3", Door32(with(1, "3")), false, kJunk, 7, 3, 1, "Ann Smith",
       2700},
      {"comm type junk", Door32(with(1, "telnet")), false, kJunk, 7, 3, 1,
       "Ann Smith", 2700},
      {"handle junk", Door32(with(2, "socket")), false, 2, kJunk, 3, 1,
       "Ann Smith", 2700},
      {"handle negative", Door32(with(2, "-5")), false, 2, kJunk, 3, 1,
       "Ann Smith", 2700},
      {"node 0", Door32(with(11, "0")), true, 2, 7, kJunk, 1, "Ann Smith",
       2700},
      {"node 251", Door32(with(11, "251")), true, 2, 7, kJunk, 1, "Ann Smith",
       2700},
      {"node 250", Door32(with(11, "250")), true, 2, 7, 250, 1, "Ann Smith",
       2700},
      {"binary junk", std::string("\0\xff\n\x1b[2J\n", 8), false, kJunk, kJunk,
       kMissing, 1, "", 0},
  };
  for (const Case& c : cases) {
    DropInfo info;
    ApplyDropFile(kDoor32, c.content, info);
    EXPECT_EQ(Door32Usable(info), c.usable) << c.name;
    EXPECT_EQ(info.commType, c.commType) << c.name;
    EXPECT_EQ(info.commHandle, c.handle) << c.name;
    EXPECT_EQ(info.fileNode, c.node) << c.name;
    EXPECT_EQ(info.dropGraphics, c.graphics) << c.name;
    EXPECT_EQ(info.dropName, c.callerName) << c.name;
    EXPECT_EQ(info.dropSeconds, c.seconds) << c.name;
  }
  EXPECT_EQ(DropFileNames(kDoor32, 12), std::vector<std::string>{"Door32.Sys"});
}

// DOOR.SYS as ENiGMA writes it: 52 lines, the real name in line 10 and
// the handle in line 36.
std::string EnigmaDoorSys(const std::string& name, const std::string& handle) {
  std::vector<std::string> lines = {"COM1:",
                                    "57600",
                                    "8",
                                    "3",
                                    "57600",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Y",
                                    name,
                                    "Anywhere",
                                    "123-456-7890",
                                    "123-456-7890",
                                    "NOPE",
                                    "30",
                                    "12",
                                    "05/01/24",
                                    "15360",
                                    "256",
                                    "GR",
                                    "25",
                                    "N",
                                    "1,2,3,4,5,6,7",
                                    "1",
                                    "01/01/99",
                                    "42",
                                    "Z",
                                    "0",
                                    "0",
                                    "0",
                                    "999999",
                                    "01/01/90",
                                    "X:\\MAIN\\",
                                    "X:\\GEN\\",
                                    "Sysop",
                                    handle,
                                    "00:05",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "7",
                                    "256",
                                    "07/07/90",
                                    "12:00",
                                    "12:00",
                                    "9999",
                                    "0",
                                    "0",
                                    "0",
                                    "None",
                                    "0",
                                    "0"};
  return Door32(lines);
}

// The caller's handle, where the drop file gives one: DOOR.SYS line 36 (its
// 52-line form) and DOOR32.SYS line 7, in the layouts BBS packages write;
// the name lines are read as before.
TEST(DropFileTest, HandlesOfDoorSysAndDoor32) {
  std::vector<std::string> synchronetDoor32 = {
      "2",  "7",         "38400",    "Synchronet BBS for Linux Version 3.19c",
      "1",  "Ann Smith", "Nightowl", "90",
      "60", "1",         "3"};
  std::vector<std::string> shortDoor32(kDoor32Telnet.begin(),
                                       kDoor32Telnet.begin() + 6);
  struct Case {
    const char* what;
    int type;
    std::string content;
    std::string name, handle;
  } cases[] = {
      {"ENiGMA's DOOR.SYS", 2, EnigmaDoorSys("Ann Smith", "Nightowl"),
       "Ann Smith", "Nightowl"},
      {"DOOR.SYS, LF only", 2,
       Door32(
           {"COM1:",     "0",  "8", "1", "0", "Y", "Y", "Y",     "Y",
            "Ann Smith", "",   "",  "",  "",  "",  "",  "",      "",
            "60",        "GR", "",  "",  "",  "",  "",  "",      "",
            "",          "",   "",  "",  "",  "",  "",  "Sysop", "  Nightowl"},
           "\n"),
       "Ann Smith", "Nightowl"},
      {"DOOR.SYS of 31 lines", 2, DoorSys("COM1:", "30", "GR"), "Jane Doe", ""},
      {"a handle with controls", 2, EnigmaDoorSys("Ann", "Owl\x1b[2J"), "Ann",
       "Owl [2J"},
      {"ENiGMA's DOOR32.SYS", kDoor32,
       Door32({"2", "-1", "115200", "Castle", "42", "Ann Smith", "Nightowl",
               "30", "546", "1", "3"}),
       "Ann Smith", "Nightowl"},
      {"Synchronet's DOOR32.SYS", kDoor32, Door32(synchronetDoor32, "\n"),
       "Ann Smith", "Nightowl"},
      {"DOOR32.SYS without line 7", kDoor32, Door32(shortDoor32), "Ann Smith",
       ""},
      {"DOOR32.SYS with an empty line 7", kDoor32,
       Door32({"2", "7", "", "", "", "Ann Smith", "", "", "45"}), "Ann Smith",
       ""},
  };
  for (const Case& c : cases) {
    DropInfo info;
    ApplyDropFile(c.type, c.content, info);
    EXPECT_EQ(info.dropName, c.name) << c.what;
    EXPECT_EQ(info.dropHandle, c.handle) << c.what;
  }
  // The lines after the handle are read as before.
  DropInfo door32;
  ApplyDropFile(kDoor32, Door32(synchronetDoor32), door32);
  EXPECT_EQ(door32.dropSeconds, 3600);
  EXPECT_EQ(door32.fileNode, 3);
}

TEST(DropFileTest, BadContentNeverBreaksTheParser) {
  std::string longName(300, 'N');
  struct Case {
    std::string content;
    std::int32_t seconds;
  } cases[] = {
      {"", 0},
      {Dorinfo("COM1", "1", "-5"), 0},
      {Dorinfo("COM1", "1", "999999999999"), 0},
      {Dorinfo("COM1", "1", "430646668853801414"),
       0},  // overflows when doubled
      {Dorinfo("COM1", "1", "ten"), 0},
      {std::string("\0\xff\x01\x1a", 4), 0},
      {"a\rb\rc\rd", 0},  // no line ends the parser knows
      {Dorinfo("COM1", "1", "7").substr(0, 30), 0},
  };
  for (const auto& c : cases) {
    DropInfo info;
    ApplyDropFile(1, c.content, info);
    EXPECT_EQ(info.dropSeconds, c.seconds);
    EXPECT_LE(info.dropName.size(), 40u);
  }
  DropInfo info;
  ApplyDropFile(2, DoorSys("COM1", "5", "GR").replace(7, 1, longName), info);
  EXPECT_LE(info.dropName.size(), 40u);
}

class StartDoorTest : public ::testing::Test {
 protected:
  void Start(TestCaller& caller, std::vector<std::string> args,
             std::string_view charsetSetting = "") {
    args.push_back(dir_.path().string());
    int fd = caller.doorFd();
    DoorKit& door = caller.door();
    asked.reset();
    StartDoor(
        door, args,
        [this, fd, &door](const LineRequest& request) -> std::unique_ptr<Line> {
          asked = request;
          // The harness's own line gives its fd back.
          door.AttachLine(nullptr);
          return std::make_unique<StreamLine>(fd, fd);
        },
        charsetSetting);
  }
  TempDir dir_;
  std::optional<LineRequest> asked;  // the line the last start opened
};

// The handle reaches the session beside the name; a file without one, and
// a LOCAL run, give none.
TEST_F(StartDoorTest, TheCallersHandle) {
  WriteText(dir_ / "DOOR.SYS", EnigmaDoorSys("Ann Smith", "Nightowl"));
  TestCaller a;
  Start(a, {"GAP"});
  EXPECT_EQ(a.session().callerName, "Ann Smith");
  EXPECT_EQ(a.session().callerHandle, "Nightowl");
  WriteText(dir_ / "DOOR.SYS", DoorSys("COM1", "5", "GR"));
  TestCaller b;
  b.session().callerHandle = "left over";
  Start(b, {"GAP"});
  EXPECT_EQ(b.session().callerHandle, "");
  std::filesystem::remove(dir_ / "DOOR.SYS");
}

TEST_F(StartDoorTest, CommandLineTimeWinsAndDropFileLowersAllowance) {
  WriteText(dir_ / "DORINFO1.DEF", Dorinfo("COM1", "1", "45"));
  TestCaller a;
  Start(a, {"-T600"});
  EXPECT_EQ(a.session().timeLimit, 600);
  EXPECT_EQ(a.session().callerName, "JOHN SMITH");
  TestCaller b;
  Start(b, {});
  EXPECT_EQ(b.session().timeLimit, 2700);
  WriteText(dir_ / "DORINFO1.DEF", Dorinfo("COM1", "1", "0"));
  TestCaller c;
  Start(c, {});
  EXPECT_EQ(c.session().timeLimit, 18000);
}

// DORINFO<n>.DEF of nodes 10 and up: the decimal name, the one-character
// name of "0" for node 10 and the letters from node 11 on, and the node in
// hexadecimal, in that order; other files have one name whatever the node.
TEST(DropFileNamesTest, DorinfoOfNodesTenAndUp) {
  using Names = std::vector<std::string>;
  struct Case {
    int type, node;
    Names names;
  } cases[] = {
      {1, 1, {"Dorinfo1.Def"}},
      {1, 9, {"Dorinfo9.Def"}},
      {1, 10, {"Dorinfo10.Def", "Dorinfo0.Def", "DorinfoA.Def"}},
      {1, 11, {"Dorinfo11.Def", "DorinfoA.Def", "DorinfoB.Def"}},
      {1, 12, {"Dorinfo12.Def", "DorinfoB.Def", "DorinfoC.Def"}},
      {1, 15, {"Dorinfo15.Def", "DorinfoE.Def", "DorinfoF.Def"}},
      {1, 16, {"Dorinfo16.Def", "DorinfoF.Def", "Dorinfo10.Def"}},
      {1, 36, {"Dorinfo36.Def", "DorinfoZ.Def", "Dorinfo24.Def"}},
      {1, 37, {"Dorinfo37.Def", "Dorinfo25.Def"}},
      {1, 250, {"Dorinfo250.Def", "DorinfoFA.Def"}},
      {2, 11, {"Door.Sys"}},
      {3, 11, {"Chain.Txt"}},
      {4, 11, {"Callinfo.Bbs"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropFileNames(c.type, c.node), c.names)
        << c.type << " node " << c.node;
}

TEST_F(StartDoorTest, AutoDetectionPrefersDoorSysAndNodeNamesDorinfo) {
  WriteText(dir_ / "chain.txt", "1\nBOB\n");
  WriteText(dir_ / "door.sys", DoorSys("COM1", "5", "GR"));
  TestCaller a;
  Start(a, {});
  EXPECT_EQ(a.session().callerName, "Jane Doe");
  WriteText(dir_ / "Dorinfo3.Def", Dorinfo("COM1", "1", "5"));
  TestCaller b;
  Start(b, {"3", "RBBS"});
  EXPECT_EQ(b.session().callerName, "JOHN SMITH");
  EXPECT_EQ(b.session().nodeNumber, 3);
}

// The DORINFO files BBS packages write for nodes 10 and up, in their own
// layouts, found with the RBBS word and without a word, in any case; the
// decimal name wins where two are there.
TEST_F(StartDoorTest, DorinfoOfNodesTenAndUpAsPackagesNameThem) {
  // ENiGMA's: the first word of the user's handle on both name lines.
  const std::string enigma =
      "Dark Castle\r\nGreg\r\nGreg\r\nCOM1\r\n57600\r\n0\r\nNuSkooler\r\n"
      "NuSkooler\r\nAnywhere\r\n1\r\n30\r\n546\r\n-1\r\n";
  // Synchronet's, as a native program gets it: upper case, LF line ends.
  const std::string synchronet =
      "VERTRAUEN\nDIGITAL\nMAN\nCOM1\n38400 BAUD,N,8,1\n0\nJOSE\nCANSECO\n"
      "MIDDLETOWN NY\n1\n10\n60\n";
  struct File {
    std::string name, content;
  };
  struct Case {
    const char* what;
    int node;
    std::vector<File> files;
    std::string callerName;
  } cases[] = {
      {"ENiGMA, node 10",
       10,
       {{"DORINFO0.DEF", enigma}},
       "NuSkooler NuSkooler"},
      {"ENiGMA, node 11",
       11,
       {{"DORINFOa.DEF", enigma}},
       "NuSkooler NuSkooler"},
      {"ENiGMA, node 36",
       36,
       {{"DORINFOz.DEF", enigma}},
       "NuSkooler NuSkooler"},
      {"Synchronet, node 12",
       12,
       {{"DORINFOC.DEF", synchronet}},
       "JOSE CANSECO"},
      {"Synchronet in lower case, node 10",
       10,
       {{"dorinfoa.def", synchronet}},
       "JOSE CANSECO"},
      {"Synchronet, node 16",
       16,
       {{"DORINFO10.DEF", synchronet}},
       "JOSE CANSECO"},
      {"the decimal name first",
       11,
       {{"DORINFOA.DEF", enigma}, {"DORINFO11.DEF", synchronet}},
       "JOSE CANSECO"},
      {"the letter before hexadecimal",
       12,
       {{"DORINFOC.DEF", synchronet}, {"DORINFOB.DEF", enigma}},
       "NuSkooler NuSkooler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const File& f : c.files) WriteText(dir_ / f.name, f.content);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"RBBS"}, std::vector<std::string>{}}) {
      std::vector<std::string> args = words;
      args.insert(args.begin(), std::to_string(c.node));
      TestCaller caller;
      Start(caller, args);
      EXPECT_EQ(caller.session().callerName, c.callerName) << words.size();
      EXPECT_EQ(caller.session().nodeNumber, c.node);
      EXPECT_EQ(caller.session().graphicsMode, 1);
    }
    for (const File& f : c.files) std::filesystem::remove(dir_ / f.name);
  }
  // Another node's file is not this node's.
  WriteText(dir_ / "DORINFO0.DEF", enigma);
  TestCaller caller;
  EXPECT_EQ(ExitCodeOf([&] { Start(caller, {"11", "RBBS"}); }), kExitDropFile);
}

// Nodes 1 to 250 start (the node number names the Dorinfo file); 0 and
// numbers above 250 end with 21, and the caller is told on his line.
TEST_F(StartDoorTest, NodesOneToTwoHundredFifty) {
  for (int node : {1, 8, 9, 200, 250}) {
    WriteText(dir_ / ("DORINFO" + std::to_string(node) + ".DEF"),
              Dorinfo("COM1", "1", "5"));
    TestCaller caller;
    Start(caller, {std::to_string(node), "RBBS"});
    EXPECT_EQ(caller.session().nodeNumber, node);
    EXPECT_EQ(caller.session().callerName, "JOHN SMITH");
  }
  WriteText(dir_ / "DOOR.SYS", DoorSys("COM1", "5", "GR"));
  for (std::string node : {"0", "251", "1000", "99999999999999999999"}) {
    TestCaller caller;
    EXPECT_EQ(ExitCodeOf([&] {
                Start(caller, {node, "GAP"});
              }),
              kExitDropFile)
        << node;
    // The line the command line names is open for the exit path's message.
    EXPECT_TRUE(caller.door().CarrierPresent()) << node;
  }
}

// The line the door asks for: standard input and output, with the telnet
// protocol after -TELNET, or the serial device of -COMn.
TEST_F(StartDoorTest, TheLineTheCommandLineNames) {
  WriteText(dir_ / "DOOR.SYS", DoorSys("COM1", "5", "GR"));
  using Kind = LineRequest::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    int port;
    bool telnet;
  } cases[] = {
      {{}, Kind::kStandardIo, 0, false},
      {{"-TELNET"}, Kind::kStandardIo, 0, true},
      {{"-COM2"}, Kind::kSerialDevice, 1, false},
  };
  for (const Case& c : cases) {
    TestCaller caller;
    Start(caller, c.args);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->kind, c.kind);
    EXPECT_EQ(asked->portIndex, c.port);
    EXPECT_EQ(asked->telnet, c.telnet);
  }
}

// -SOCKET: the connection to the BBS's port is the caller's line, raw
// whatever else the command line and the drop file say of the line; the
// drop file is read as usual.
TEST_F(StartDoorTest, SocketOptionConnectsWhateverTheDropFileSays) {
  using Kind = LineRequest::Kind;
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    std::vector<std::string> args;
    SocketAddress address;
  } cases[] = {
      {"DOOR.SYS",
       "DOOR.SYS",
       DoorSys("COM1", "45", "GR"),
       {"2", "GAP", "-SOCKET2323"},
       {"127.0.0.1", "2323"}},
      {"a local DOOR.SYS",
       "DOOR.SYS",
       DoorSys("COM0", "45", "GR"),
       {"2", "-socketlocalhost:4000"},
       {"localhost", "4000"}},
      {"-COMn and -TELNET have no say",
       "DOOR.SYS",
       DoorSys("COM1", "45", "GR"),
       {"2", "-COM2", "-TELNET", "-SOCKET[::1]:2323"},
       {"::1", "2323"}},
      {"DOOR32.SYS with a socket",
       "DOOR32.SYS",
       Door32(kDoor32Telnet),
       {"2", "DOOR32", "-SOCKET2323"},
       {"127.0.0.1", "2323"}},
      {"DOOR32.SYS without a handle",
       "DOOR32.SYS",
       Door32({"2", "", "", "", "", "Ann Smith", "", "", "45"}),
       {"2", "-SOCKET2323"},
       {"127.0.0.1", "2323"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir_ / c.file, c.content);
    TestCaller caller;
    Start(caller, c.args);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->kind, Kind::kConnection);
    EXPECT_EQ(asked->address, c.address);
    EXPECT_FALSE(asked->telnet);
    const DoorSession& s = caller.session();
    EXPECT_FALSE(s.localMode);
    EXPECT_TRUE(s.fossilMode);
    EXPECT_EQ(s.portIndex, -1);  // no COM port: the status line has none
    EXPECT_EQ(s.nodeNumber, 2);
    EXPECT_EQ(s.timeLimit, 2700);
    std::filesystem::remove(dir_ / c.file);
  }
}

// A -SOCKET that names no port ends the door with 21, and the reason; a
// bad drop file is told to the caller on the connection.
TEST_F(StartDoorTest, SocketOptionFailures) {
  for (const char* option : {"-SOCKET", "-SOCKET0", "-SOCKETlocalhost"}) {
    TestCaller caller;
    try {
      Start(caller, {"GAP", option});
      ADD_FAILURE() << option << " started";
    } catch (const base::ProgramExit& e) {
      EXPECT_EQ(e.code(), kExitDropFile);
      EXPECT_EQ(e.detail(), std::string(option) + " names no port 1 to 65535");
    }
    EXPECT_FALSE(asked.has_value()) << option;
  }
  TestCaller caller;
  EXPECT_EQ(ExitCodeOf([&] {
              Start(caller, {"GAP", "-SOCKET2323"});
            }),
            kExitDropFile);
  ASSERT_TRUE(asked.has_value());  // no DOOR.SYS, but the caller is told
  EXPECT_EQ(asked->kind, LineRequest::Kind::kConnection);
  EXPECT_TRUE(caller.door().CarrierPresent());
}

// Standard input goes raw at the start only when the command line says it
// is the caller's line; otherwise only once the drop file makes it so.
TEST(RawInputTest, OnlyWhenTheCommandLineSaysStandardInputIsTheLine) {
  struct Case {
    std::vector<std::string> args;
    bool raw;
  } cases[] = {
      {{"3", "GAP", "/bbs/node3"}, true},
      {{"3", "RBBS", "-TELNET"}, true},
      {{"LOCAL"}, true},
      {{"3", "/bbs/node3"}, false},  // the drop file may be DOOR32.SYS
      {{"3", "DOOR32", "/bbs/node3"}, false},
      {{"3", "GAP", "-SOCKET2323"}, false},
      {{"3", "-SOCKET2323"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawInputFromTheStart(ParseCommandLine(c.args)), c.raw)
        << c.args.back();
}

// DOOR32.SYS's comm types: 0 a local session, 1 the serial line of the
// handle, 2 the socket of the handle with the telnet protocol. The node on
// the command line wins over the file's; a bad file opens no line at all.
TEST_F(StartDoorTest, Door32CommTypesAndNodes) {
  using Kind = LineRequest::Kind;
  auto file = [](std::string type, std::string node) {
    std::vector<std::string> lines = kDoor32Telnet;
    lines[0] = std::move(type);
    lines[10] = std::move(node);
    return Door32(lines);
  };
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> args;
    int code;  // 0: started
    std::optional<LineRequest> line;
    int node;
  } cases[] = {
      {"telnet socket",
       file("2", "3"),
       {"DOOR32"},
       0,
       LineRequest{Kind::kInheritedSocket, 0, true, 7},
       3},
      {"serial line",
       file("1", "3"),
       {"door32"},
       0,
       LineRequest{Kind::kInheritedSerial, 0, false, 7},
       3},
      {"local", file("0", "3"), {"DOOR32"}, 0, std::nullopt, 3},
      {"command line's node",
       file("2", "3"),
       {"12", "DOOR32"},
       0,
       LineRequest{Kind::kInheritedSocket, 0, true, 7},
       12},
      {"file's node outside",
       file("2", "251"),
       {"12", "DOOR32"},
       0,
       LineRequest{Kind::kInheritedSocket, 0, true, 7},
       12},
      {"found without the keyword",
       file("2", "4"),
       {},
       0,
       LineRequest{Kind::kInheritedSocket, 0, true, 7},
       4},
      {"-COMn has no say",
       file("2", "4"),
       {"-COM2", "DOOR32"},
       0,
       LineRequest{Kind::kInheritedSocket, 0, true, 7},
       4},
      {"node outside, none given",
       file("2", "251"),
       {"DOOR32"},
       kExitDropFile,
       std::nullopt,
       0},
      {"bad comm type",
       file("5", "3"),
       {"DOOR32"},
       kExitDropFile,
       std::nullopt,
       0},
      {"no handle", "2\r\n", {"DOOR32"}, kExitDropFile, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir_ / "DOOR32.SYS", c.content);
    TestCaller caller;
    int code = ExitCodeOf([&] { Start(caller, c.args); });
    if (code == -1) code = 0;  // started
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(asked.has_value(), c.line.has_value());
    if (asked && c.line) {
      EXPECT_EQ(asked->kind, c.line->kind);
      EXPECT_EQ(asked->handle, c.line->handle);
      EXPECT_EQ(asked->telnet, c.line->telnet);
    }
    if (code != 0) continue;
    EXPECT_EQ(caller.session().localMode, !c.line.has_value());
    EXPECT_EQ(caller.session().nodeNumber, c.node);
    EXPECT_EQ(caller.session().callerName, "Ann Smith");
    EXPECT_EQ(caller.session().timeLimit, 2700);
    EXPECT_TRUE(caller.session().fossilMode);
  }
  std::filesystem::remove(dir_ / "DOOR32.SYS");
}

// The descriptors DOOR32.SYS names, opened for real: a socket and a
// terminal; a descriptor that is not open, or a socket given as a serial
// line, is no line (exit code 24 when the door starts).
TEST_F(StartDoorTest, Door32HandlesOpenedForReal) {
  using Kind = LineRequest::Kind;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    std::unique_ptr<Line> socket =
        OpenCallerLine({Kind::kInheritedSocket, 0, true, pair[0]});
    ASSERT_NE(socket, nullptr);
    EXPECT_NE(socket->telnet(), nullptr);
    socket->Pump();  // the offers go out
    char offers[16];
    EXPECT_EQ(::read(pair[1], offers, sizeof offers), 12);
    EXPECT_NE(OpenCallerLine({Kind::kInheritedSerial, 0, false, slave}),
              nullptr);  // closes the terminal's slave side when it goes
    EXPECT_EQ(OpenCallerLine({Kind::kInheritedSerial, 0, false, pair[1]}),
              nullptr);
  }
  ::close(pair[0]);
  ::close(pair[1]);
  ::close(master);
  const int notOpen = 987;
  ASSERT_LT(::fcntl(notOpen, F_GETFD), 0);
  EXPECT_EQ(OpenCallerLine({Kind::kInheritedSocket, 0, true, notOpen}),
            nullptr);
  WriteText(dir_ / "DOOR32.SYS", "2\r\n" + std::to_string(notOpen) + "\r\n");
  TestCaller caller;
  EXPECT_EQ(ExitCodeOf([&] {
              StartDoor(caller.door(), {"1", "DOOR32", dir_.path().string()},
                        OpenCallerLine, "");
            }),
            kExitCarrier);
  std::filesystem::remove(dir_ / "DOOR32.SYS");
}

// -UTF8 or MURIV_CHARSET=UTF8 make the caller's terminal a UTF-8 one; the
// default is CP437.
TEST_F(StartDoorTest, CharacterSetFromCommandLineOrEnvironment) {
  WriteText(dir_ / "DOOR.SYS", DoorSys("COM1", "5", "GR"));
  struct Case {
    std::vector<std::string> args;
    std::string setting;
    bool utf8;
  } cases[] = {
      {{}, "", false},        {{"-UTF8"}, "", true}, {{"/utf8"}, "", true},
      {{}, "UTF8", true},     {{}, "utf-8", true},   {{}, "CP437", false},
      {{"-UTF8"}, "x", true}, {{"-UTF"}, "", false},
  };
  for (const Case& c : cases) {
    TestCaller caller;
    Start(caller, c.args, c.setting);
    EXPECT_EQ(caller.session().utf8, c.utf8) << c.setting;
  }
}

TEST_F(StartDoorTest, UnknownGraphicsModeIsAsked) {
  WriteText(dir_ / "DORINFO1.DEF", Dorinfo("COM1", "2", "5"));
  for (auto [key, mode] : {std::pair{"\r", 1}, {" ", 1}, {"y", 1}, {"n", 2}}) {
    TestCaller caller;
    caller.Type(key);
    Start(caller, {});
    EXPECT_EQ(caller.session().graphicsMode, mode) << key;
    EXPECT_EQ(caller.Row(1), "Unknown graphics mode, use ANSI(Y/n)?");
  }
}

TEST_F(StartDoorTest, BadDropFilesEndWithTheirExitCodes) {
  auto exitCode = [this](std::vector<std::string> args) {
    TestCaller caller;
    return ExitCodeOf([&] { Start(caller, args); });
  };
  EXPECT_EQ(exitCode({}), kExitDropFile);  // none there
  WriteText(dir_ / "DORINFO1.DEF", Dorinfo("COM9", "1", "5"));
  EXPECT_EQ(exitCode({}), kExitDropFile);
  WriteText(dir_ / "DORINFO1.DEF", Dorinfo("COM1", "1", "5"));
  TestCaller caller;
  EXPECT_THROW(
      StartDoor(caller.door(), {dir_.path().string()},
                [](const LineRequest&) { return std::unique_ptr<Line>(); }),
      base::ProgramExit);
}

TEST_F(StartDoorTest, LocalRunAsksForTheName) {
  TestCaller caller({.kind = testing::CallKind::kLocal});
  caller.keyboard().Press("sysop\r");
  Start(caller, {"LOCAL", "GAP", "-T60"});
  EXPECT_EQ(caller.session().callerName, "SYSOP");
  EXPECT_EQ(caller.session().timeLimit, 18000);
  EXPECT_EQ(caller.LocalRow(1), " Enter Your Name: sysop");
  EXPECT_NE(caller.LocalRow(25).find("SYSOP"), std::string::npos);
}

}  // namespace
}  // namespace murivane::doorkit
