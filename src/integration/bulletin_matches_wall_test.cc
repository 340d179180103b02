// The exported ANSI bulletin, fed to a terminal emulator, shows the same
// characters and colours as the door's last wall page shows a caller; the
// text bulletin holds the same characters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/cp437.h"
#include "doorkit/testing/test_caller.h"
#include "export/screen_export.h"
#include "integration/own_controls.h"
#include "store/testing/wall_fixture.h"
#include "wall/door/door.h"

namespace murivane {
namespace {

using doorkit::testing::CallerTerminal;
using doorkit::testing::TestCaller;

class BulletinTest : public store::WallFixture {
 protected:
  // The wall from its first page as Bob, who has read nothing, sees it in
  // the door.
  std::unique_ptr<TestCaller> ShowWall() {
    auto caller = std::make_unique<TestCaller>();
    caller->session().callerName = "Bob";
    wall::Door door(caller->door(), tmp.path());
    door.SetUpSession();
    door.StartWall();
    caller->Type("x");
    door.view().ViewWall(1);
    return caller;
  }

  // The ANSI and the text bulletin of a run of the exporter.
  std::pair<std::string, std::string> Bulletins() {
    std::string console;
    EXPECT_EQ(exporter::RunExporter(
                  {}, dir, [](unsigned) { return 0u; }, console),
              0);
    auto ansi = testing::ReadBytes(tmp / "MURIV.ANS");
    auto text = testing::ReadBytes(tmp / "MURIV.ASC");
    return {std::string(ansi.begin(), ansi.end()),
            std::string(text.begin(), text.end())};
  }
};

TEST_F(BulletinTest, AnsiBulletinLooksLikeTheLastWallPage) {
  const store::StoredDate day{2024, 5, 1};
  store::UserRecord ann = User("Ann", day), bob = User("Bob", day);
  ann.signature = "Annie";
  ann.signatureColours = "\x1C\xFF\x0A\x0B\xFF";
  bob.signatureColours = "\x0D";
  store::SystemSettings settings = store::NewSettings(day);
  settings.showDates = 1;
  settings.echoOn = 1;
  settings.ownSignature.address = {1, 2, 3};
  WriteWall({ann, bob}, {{1, 2, day}, {2, 3, day}, {1, 1, day}}, settings);
  Write<store::PostLine>(store::names::kMsgTxt,
                         {{"\xDB\xDB red and blue", "\x4C\xFF\x19"},
                          {"keeps the colour", "\xFF"},
                          {"Bob's", "\x0E\xFF\x1F"},
                          {"", ""},
                          {"three", "\x71\x72\x73\x74\x75"},
                          {"last one \xFE", "\x0F"}});
  auto headers = Read<store::PostHeader>(store::names::kMsgs);
  headers[1].origin = {2, 250, 17};
  Write(store::names::kMsgs, headers);

  // The door: the wall fits one page, which is the last.
  std::unique_ptr<TestCaller> shown = ShowWall();
  TestCaller& caller = *shown;
  const auto [ansi, plain] = Bulletins();
  CallerTerminal bulletin;
  bulletin.Feed(ansi);

  // Row 1 is the title (each program has its own version in it); then the
  // bar and the posts with their footers: 3 + 1, 2 + 1, 1 + 1 rows.
  const int rows = 1 + 4 + 3 + 2;
  std::size_t at = plain.find("\r\n") + 2;
  for (int row = 2; row <= 1 + rows; ++row) {
    std::string wallRow = caller.Row(row);
    EXPECT_EQ(bulletin.Row(row), wallRow) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      doorkit::testing::CallerCell a = caller.Cell(column, row),
                                   b = bulletin.Cell(column, row);
      if (a.ch == ' ' && b.ch == ' ') continue;
      EXPECT_EQ(a.fore, b.fore) << column << "," << row;
      EXPECT_EQ(a.back, b.back) << column << "," << row;
    }
    std::size_t end = plain.find("\r\n", at);
    std::string line = base::Cp437ToUtf8(plain.substr(at, end - at));
    while (!line.empty() && line.back() == ' ')
      line.pop_back();  // as Row() shows it
    EXPECT_EQ(line, wallRow) << "row " << row;
    at = end + 2;
  }
  EXPECT_EQ(at, plain.size());
}

// Names, BBS names and post texts in the data files carry title and clear
// sequences, bells and backspaces: the wall shows them, and both bulletins
// hold them, as blanks; the programs' own sequences are the only ones.
TEST_F(BulletinTest, ControlsInTheDataFilesReachNoTerminal) {
  const store::StoredDate day{2024, 5, 1};
  const std::string hostile = "\x1b]0;owned\a\x1b[2J\b";
  store::UserRecord ann = User("Ann" + hostile, day);
  ann.signature = "Annie" + hostile;
  ann.signatureColours = "\x0E";
  store::SystemSettings settings = store::NewSettings(day);
  settings.echoOn = 1;
  settings.ownSignature.address = {1, 2, 3};
  WriteWall({ann}, {{1, 2, day}}, settings);
  Write<store::PostLine>(store::names::kMsgTxt,
                         {{"tag" + hostile + "\x10", "\x0C"}, {"\f", "\x0A"}});
  auto headers = Read<store::PostHeader>(store::names::kMsgs);
  headers[0].origin = {2, 250, 17};
  Write(store::names::kMsgs, headers);
  Write<store::BbsSignature>(store::names::kSig,
                             {{{}, {2, 250, 17}, "Far" + hostile, "\x0B"}});

  std::unique_ptr<TestCaller> shown = ShowWall();
  TestCaller& caller = *shown;
  EXPECT_TRUE(OnlyOwnControls(caller.Received(), kDoorSequences));
  const std::string blanked = " ]0;owned  [2J ";
  EXPECT_EQ(caller.Row(3), "  tag" + blanked + "►");
  EXPECT_NE(caller.Row(5).find("Annie" + blanked + " @ Far" + blanked),
            std::string::npos)
      << caller.Row(5);

  const auto [ansiBytes, textBytes] = Bulletins();
  EXPECT_TRUE(OnlyOwnControls(ansiBytes, kBulletinSequences));
  EXPECT_TRUE(OnlyOwnControls(textBytes));
  EXPECT_NE(textBytes.find("tag" + blanked + "\x10"), std::string::npos);
  EXPECT_NE(textBytes.find("Annie" + blanked + " @ Far" + blanked),
            std::string::npos);
}

}  // namespace
}  // namespace murivane
