// The sysop's console seen through a real terminal: the demo program runs a
// LOCAL session inside tmux; the test types keys with send-keys and reads
// the screen, colours included, with capture-pane.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "testing/program_launch.h"
#include "testing/tmux_screen.h"

namespace murivane::doorkit {
namespace {

// One cell of the captured screen, its colour as a PC colour number.
struct ShownCell {
  std::string ch;  // UTF-8
  int fore = 7;
  int back = 0;
  bool blink = false;
};

// Reads the SGR sequences of `capture-pane -e` into rows of cells; the
// colours of one row go on into the next. Bright colours come as bold
// (eight-colour terminals) or as the codes 90-97.
std::vector<std::vector<ShownCell>> ParseScreen(const std::string& row) {
  static constexpr std::array<int, 8> kPcOfAnsi{0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::vector<ShownCell>> rows(1);
  int fore = 7, back = 0;
  bool bold = false, blink = false, brightFore = false;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      std::size_t end = row.find('m', i);
      std::string params = row.substr(i + 2, end - i - 2);
      i = end + 1;
      std::vector<int> codes;
      std::size_t p = 0;
      do {
        codes.push_back(std::atoi(params.c_str() + p));
        p = params.find(';', p);
      } while (p != std::string::npos && ++p);
      for (int c : codes) {
        if (c == 0) fore = 7, back = 0, bold = blink = brightFore = false;
        if (c == 1) bold = true;
        if (c == 5) blink = true;
        if (c >= 30 && c <= 37)
          fore = kPcOfAnsi[static_cast<std::size_t>(c - 30)],
          brightFore = false;
        if (c >= 90 && c <= 97)
          fore = kPcOfAnsi[static_cast<std::size_t>(c - 90)], brightFore = true;
        if (c >= 40 && c <= 47)
          back = kPcOfAnsi[static_cast<std::size_t>(c - 40)];
        if (c == 39) fore = 7, brightFore = false;
        if (c == 49) back = 0;
      }
      continue;
    }
    std::size_t len = 1;
    auto lead = static_cast<unsigned char>(row[i]);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    rows.back().push_back(
        {row.substr(i, len), fore + (bold || brightFore ? 8 : 0), back, blink});
    i += len;
  }
  return rows;
}

// The demo in a terminal of its own.
class TmuxDemo : public murivane::testing::TmuxScreen {
 public:
  explicit TmuxDemo(const std::string& term,
                    const std::vector<std::string>& args = {})
      : TmuxScreen("TERM=" + term + " " +
                   murivane::testing::ProgramLaunch(LOCAL_VIEW_DEMO, args)
                       .ShellCommand() +
                   "; echo exit $?; sleep 60") {}
  std::vector<std::vector<ShownCell>> Cells() {
    return ParseScreen(ColouredScreen());
  }
};

class LocalViewTmuxTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalViewTmuxTest, ShowsTheScreenAndReadsKeys) {
  TmuxDemo demo(GetParam());
  ASSERT_TRUE(demo.WaitFor("Key:"));
  std::vector<std::vector<ShownCell>> cells = demo.Cells();
  ASSERT_GE(cells.size(), 25u);
  const std::vector<ShownCell>& first = cells[0];
  ASSERT_GE(first.size(), 14u);
  EXPECT_EQ(first[0].ch, "Y");
  EXPECT_EQ(first[0].fore, 14);  // yellow
  EXPECT_EQ(first[0].back, 1);   // on blue
  EXPECT_FALSE(first[0].blink);
  const std::vector<ShownCell>& second = cells[1];
  ASSERT_GE(second.size(), 1u);
  EXPECT_EQ(second[0].fore, 12);  // light red, blinking
  EXPECT_TRUE(second[0].blink);
  std::vector<std::string> plain = demo.Screen();
  EXPECT_TRUE(plain[2].starts_with("╔═╗ ░▒▓ ☺")) << plain[2];

  // The status rows, white on blue.
  EXPECT_NE(plain[23].find("Local │"), std::string::npos);
  EXPECT_NE(plain[23].find("View Demo"), std::string::npos);
  EXPECT_NE(plain[24].find(" SYSOP"), std::string::npos);
  // The time in the blank part of its frame, the sysop's keys readable.
  EXPECT_TRUE(std::regex_search(
      plain[24],
      std::regex("│ Time Left: (1:00:00|0:59:[0-5][0-9])│ F8 = Kill │ "
                 "F10 = Chat")))
      << plain[24];
  const std::vector<ShownCell>& status = cells[24];
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[1].fore, 15);
  EXPECT_EQ(status[1].back, 1);

  // Keys arrive as the PC's: extended keys as a zero and the scan code; in
  // a LOCAL session F8 and F10 are ordinary extended keys.
  struct Case {
    const char* key;
    const char* shown;
  } cases[] = {
      {"Up", "extended 48"},   {"C-Left", "extended 73"},
      {"Home", "extended 47"}, {"NPage", "extended 51"},
      {"DC", "extended 53"},   {"F8", "extended 42"},
      {"F10", "extended 44"},  {"BSpace", "char 8"},
      {"Enter", "char 13"},    {"C-s", "char 19"},
  };
  for (const Case& c : cases) {
    demo.Keys(c.key);
    EXPECT_TRUE(demo.WaitFor(c.shown)) << c.key;
  }
  demo.Keys("q");
  EXPECT_TRUE(demo.WaitFor("exit 0"));
}

// The status line as the sysop sees it, in both layouts, for the sysop at
// the console and for a caller on a line of no COM port (DOOR32.SYS,
// -SOCKET), whose one-row time frame starts further left: the time sits in
// the blank part of its frame wherever that is, and F8 still reads and
// works.
TEST(LocalViewStatusLineTest, TimeInItsFrameInBothLayouts) {
  const std::string time = "(1:00:00|0:59:[0-5][0-9])";
  const std::string keys = "│ F8 = Kill │ F10 = Chat";
  struct Case {
    std::vector<std::string> args;
    std::string portRow;  // the two-row layout's upper row, or nothing
    std::string status;
  };
  const Case cases[] = {
      {{"1"}, "", "^ SYSOP +│Linux│ Local │ ANSI │ Time: " + time + keys},
      {{"1", "line"}, "", "^ SYSOP +│Linux│ ANSI │ Time: " + time + keys},
      {{},
       "^ Local │ +View Demo +│ ANSI",
       "^ SYSOP +│Linux│ Time Left: " + time + keys},
      {{"line"},
       "^ +View Demo +│ ANSI",
       "^ SYSOP +│Linux│ Time Left: " + time + keys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    TmuxDemo demo("screen", c.args);
    ASSERT_TRUE(demo.WaitFor("Key:"));
    const std::vector<std::string> plain = demo.Screen();
    ASSERT_GE(plain.size(), 25u);
    EXPECT_TRUE(std::regex_search(plain[24], std::regex(c.status)))
        << plain[24];
    if (!c.portRow.empty()) {
      EXPECT_TRUE(std::regex_search(plain[23], std::regex(c.portRow)))
          << plain[23];
    }
    // In a caller's session F8 throws him out (26); at the console it is
    // an ordinary key.
    const bool caller = !c.args.empty() && c.args.back() == "line";
    demo.Keys(caller ? "F8" : "q");
    EXPECT_TRUE(demo.WaitFor(caller ? "exit 26" : "exit 0"));
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, LocalViewTmuxTest,
                         ::testing::Values("screen", "xterm-256color"));

}  // namespace
}  // namespace murivane::doorkit
