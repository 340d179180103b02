#include "wall/door/exit_texts.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace murivane::wall {
namespace {

TEST(ExitTexts, RunErrorTextByClass) {
  struct Case {
    int number;
    std::string text;
  };
  for (const Case& c :
       {Case{2, "DOS ERROR        :File not found"},
        Case{201, "FATAL ERROR      :Range check"},
        Case{203, "FATAL ERROR      :Heap overflow(Not enough memory to run)"},
        Case{110, "I/O ERROR        :110"},
        Case{162, "CRITICAL ERROR   :Hardware failure"},
        Case{300, "UNKNOWN ERROR    :300"}, Case{0, "UNKNOWN ERROR    :0"}})
    EXPECT_EQ(RunErrorText(c.number), c.text);
}

TEST(ExitTexts, ReportLinesAndLog) {
  base::LocalTime when{1996, 3, 5, 9 * 3600 + 5 * 60 + 7, 0};
  base::SourcePlace where{"/build/src/wall/door.cc", 0x2A, "f"};
  std::vector<std::string> report = CrashReport(when, 2, where);
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0], "Date : 3/5/96 At 9:5:7");
  EXPECT_EQ(report[1], "DOS ERROR        :File not found");
  EXPECT_EQ(report[2].substr(0, 18), "Address of error :");
  EXPECT_EQ(report[2].size(), 27u);
  EXPECT_EQ(report[2].substr(22), ":002A");
  EXPECT_EQ(report[3], "");
  // The same file name gives the same segment wherever it was built.
  EXPECT_EQ(ErrorAddress({"/elsewhere/door.cc", 1, ""}).substr(0, 4),
            report[2].substr(18, 4));
  EXPECT_NE(ErrorAddress({"menu.cc", 1, ""}).substr(0, 4),
            report[2].substr(18, 4));

  testing::TempDir dir;
  std::string log = (dir / "ERROR.LOG").string();
  AppendErrorLog(log, report);
  AppendErrorLog(log, report);
  std::string once =
      report[0] + "\r\n" + report[1] + "\r\n" + report[2] + "\r\n\r\n";
  auto bytes = testing::ReadBytes(log);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), once + once);
  // A log that cannot be written loses the report and nothing else.
  AppendErrorLog((dir / "no/such/dir/ERROR.LOG").string(), report);
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(ExitTexts, MessagesForExitCodes) {
  EXPECT_EQ(TextsForExitCode(0).caller, "Returning to BBS, hold on a sec...");
  EXPECT_EQ(TextsForExitCode(24).caller, "");
  EXPECT_EQ(TextsForExitCode(24).local, "Lost Carrier...Returning to BBS");
  EXPECT_EQ(TextsForExitCode(26).local, "Sysop Axed Caller");
  EXPECT_TRUE(TextsForExitCode(30).iBbsMissing);
  EXPECT_EQ(TextsForExitCode(5).caller, "");
}

// Every non-zero exit names its reason on standard error in one line.
TEST(ExitTexts, LineOnStandardErrorNamesTheReason) {
  struct Case {
    std::string where;
    int code;
    std::string detail;
    std::string line;
  } cases[] = {
      {"node 3", 21, "",
       "muriv: node 3: Bad or missing Dorinfo file (exit 21)"},
      {"node 3", 22, "", "muriv: node 3: Keyboard Timeout (exit 22)"},
      {"node 3", 23, "", "muriv: node 3: Out of Time (exit 23)"},
      {"LOCAL", 24, "", "muriv: LOCAL: Lost Carrier (exit 24)"},
      {"node 250", 25, "", "muriv: node 250: Twit Refused (exit 25)"},
      {"node 3", 26, "", "muriv: node 3: Sysop Axed Caller (exit 26)"},
      {"node 3", 30, "", "muriv: node 3: IBBS.CFG file missing (exit 30)"},
      {"node 3", 5, "", "muriv: node 3: File access denied (exit 5)"},
      {"node 3", 110, "", "muriv: node 3: error 110 (exit 110)"},
      // The exit's own explanation says more than its code.
      {"node 3", 5, "the data files stayed busy in /bbs",
       "muriv: node 3: the data files stayed busy in /bbs (exit 5)"},
      {"node 1", 21, "cannot connect to 127.0.0.1:9: Connection refused",
       "muriv: node 1: cannot connect to 127.0.0.1:9: Connection refused "
       "(exit 21)"},
      // Before the node is known.
      {"", 21, "", "muriv: Bad or missing Dorinfo file (exit 21)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        StandardErrorLine(c.where, c.code, ExitReasonText(c.code, c.detail)),
        c.line + "\n")
        << c.code << " " << c.detail;
  EXPECT_EQ(CrashReasonText(201, "vector index"),
            "Run-time error: Range check: vector index");
  EXPECT_EQ(CrashReasonText(217, ""), "Run-time error: error 217");
}

}  // namespace
}  // namespace murivane::wall
