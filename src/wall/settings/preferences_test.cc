#include "wall/settings/preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::wall {
namespace {

using doorkit::testing::CallerOptions;
using doorkit::testing::CallKind;
using doorkit::testing::TestCaller;

constexpr char kEsc = '\x1B';

store::SystemSettings Settings(int showDates, int echoOn) {
  store::SystemSettings s;
  s.showDates = static_cast<std::uint8_t>(showDates);
  s.echoOn = static_cast<std::uint8_t>(echoOn);
  return s;
}

std::string KindName(CallKind kind) {
  return kind == CallKind::kAscii ? "line mode" : "full-screen";
}

// The preferences screen for a new user: `keys` are typed ahead, each of
// `later` a second after the one before (an ESC needs a pause behind it to
// count as a key). `seen` gets the screen half a second on, while the door
// waits for a key.
struct PrefsRun {
  PrefsRun(CallKind kind, store::SystemSettings s, const std::string& keys,
           const std::vector<std::string>& later = {},
           std::vector<std::string>* seen = nullptr)
      : caller(CallerOptions{.kind = kind}), settings(s) {
    const std::int64_t now = doorkit::Millis(caller.clock().Now());
    if (seen != nullptr)
      caller.waiter().Schedule(now + 500, [this, seen] {
        for (int r = 1; r <= 24; ++r) seen->push_back(caller.Row(r));
      });
    caller.Type(keys);
    for (std::size_t i = 0; i < later.size(); ++i)
      caller.TypeAt(static_cast<double>(i + 1), later[i]);
    UserPreferences(caller.door(), user, settings);
  }
  TestCaller caller;
  store::UserRecord user;
  store::SystemSettings settings;
};

const std::string kEscKey(1, kEsc);

const std::string kDatesYes = "  Show dates of Posts:        Yes";
const std::string kDatesNo = "  Show dates of Posts:        No";
const std::string kNetYes = "  Show Net Address of Posts:  Yes";
const std::string kNetNo = "  Show Net Address of Posts:  No";
const std::string kQuit = "    «Q»  Quit to main menu.";

// The options are numbered without gaps: without dates the net-address
// option is 6, and the numbers that are not offered only beep.
TEST(Preferences, OptionNumbersFollowTheSettings) {
  struct Case {
    int showDates;
    int echoOn;
    std::vector<std::string> rows9to11;  // before any key
    std::vector<std::string> rows9to10;  // after 6 and 7
    int userShowDates;
    int userShowAddress;
    int beeps;  // for 6, 7 and 8 (8 is refused by the key wait)
    std::vector<std::string> listed;    // line mode, after the changes
    std::vector<std::string> unlisted;  // never shown in line mode
  };
  const std::vector<Case> cases = {
      {1,
       1,
       {"    «6»" + kDatesYes, "    «7»" + kNetYes, kQuit},
       {"    «6»" + kDatesNo, "    «7»" + kNetNo},
       0,
       0,
       1,
       {"    <6>" + kDatesNo + " \r\n    <7>" + kNetNo + " \r\n"},
       {}},
      {0,
       1,
       {"    «6»" + kNetYes, kQuit, ""},
       {"    «6»" + kNetNo, kQuit},
       1,
       0,
       2,
       {"    <6>" + kNetNo + " \r\n\r\n"},
       {"Show dates", "<7>"}},
      {1,
       0,
       {"    «6»" + kDatesYes, kQuit, ""},
       {"    «6»" + kDatesNo, kQuit},
       0,
       1,
       2,
       {"    <6>" + kDatesNo + " \r\n\r\n"},
       {"Net Address", "<7>"}},
      {0,
       0,
       {kQuit, "", "Choose one »>"},
       {kQuit, ""},
       1,
       1,
       3,
       {},
       {"<6>", "<7>"}},
  };
  for (CallKind kind : {CallKind::kAnsi, CallKind::kAscii}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(KindName(kind) + " dates " + std::to_string(c.showDates) +
                   " echo " + std::to_string(c.echoOn));
      std::vector<std::string> before;
      PrefsRun run(kind, Settings(c.showDates, c.echoOn), "", {"678q"},
                   &before);
      EXPECT_EQ(run.user.showDates, c.userShowDates);
      EXPECT_EQ(run.user.showAddress, c.userShowAddress);
      EXPECT_EQ(run.caller.bells(), c.beeps);
      if (kind == CallKind::kAnsi) {
        ASSERT_EQ(before.size(), 24U);
        for (std::size_t i = 0; i < 3; ++i)
          EXPECT_EQ(before[8 + i], c.rows9to11[i]) << "row " << 9 + i;
        EXPECT_EQ(run.caller.Row(9), c.rows9to10[0]);
        EXPECT_EQ(run.caller.Row(10), c.rows9to10[1]);
        // The values are shown in light blue.
        if (c.showDates + c.echoOn > 0) {
          EXPECT_EQ(run.caller.Cell(38, 9).fore, 9);
        }
      } else {
        const std::string sent = run.caller.Received();
        for (const std::string& text : c.listed)
          EXPECT_NE(sent.find(text), std::string::npos) << text;
        for (const std::string& text : c.unlisted)
          EXPECT_EQ(sent.find(text), std::string::npos) << text;
        EXPECT_EQ(sent.find(kEsc), std::string::npos);  // plain text only
      }
    }
  }
}

TEST(Preferences, NewUserDefaultsAreShown) {
  std::vector<std::string> seen;
  PrefsRun run(CallKind::kAnsi, Settings(1, 1), "", {"q"}, &seen);
  ASSERT_EQ(seen.size(), 24U);
  const std::vector<std::string> expected = {
      "Select the command characters you wish to use to change ForeGround, "
      "and",
      "BackGround colors and to add «Special Characters» to your grafitti.",
      "",
      "    «1»  Foreground color selector:  ~",
      "    «2»  Background color selector:  |",
      "    «3»  Special character selector: \\",
      "    «4»  Default foreground color:   Yellow",
      "    «5»  Default background color:   Black",
      "    «6»" + kDatesYes,
      "    «7»" + kNetYes,
      kQuit,
      "",
      "Choose one »>",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(seen[i], expected[i]) << "row " << i + 1;
  struct Colour {
    int column, row, fore, back;
  };
  for (const Colour& c : std::vector<Colour>{{1, 1, 5, 0},    // heading
                                             {58, 1, 3, 0},   // ForeGround
                                             {1, 2, 0, 6},    // BackGround
                                             {30, 2, 12, 0},  // «
                                             {5, 4, 7, 0},    // «
                                             {6, 4, 14, 0},   // the key
                                             {9, 4, 3, 0},    // the label
                                             {38, 7, 9, 0},   // the value
                                             {1, 13, 6, 0},   // Choose one
                                             {13, 13, 9, 0}}) {
    EXPECT_EQ(run.caller.Cell(c.column, c.row).fore, c.fore)
        << c.column << "," << c.row;
    EXPECT_EQ(run.caller.Cell(c.column, c.row).back, c.back)
        << c.column << "," << c.row;
  }
  // Q is shown at the prompt, then two line ends.
  EXPECT_EQ(run.caller.Row(13), "Choose one »> Q");
  EXPECT_EQ(run.caller.terminal().cursorRow(), 15);
}

TEST(Preferences, LineModeListForANewUser) {
  TestCaller caller({.kind = CallKind::kAscii});
  store::UserRecord user;
  ShowPreferencesList(caller.door(), user, Settings(0, 1));
  EXPECT_EQ(caller.Received(),
            "\r\n\r\n"
            "    <1>  Foreground color selector:  ~\r\n"
            "    <2>  Background color selector:  |\r\n"
            "    <3>  Special character selector: \\\r\n"
            "    <4>  Default foreground color:   Yellow      \r\n"
            "    <5>  Default background color:   Black       \r\n"
            "    <6>  Show Net Address of Posts:  Yes\r\n"
            "\r\n"
            "    <Q>  Quit to main menu.\r\n"
            "\r\n"
            "Choose one >> ");
}

// Any character becomes a command key, also one that is already a key, a
// letter, a digit or a blank. Terminal controls (Enter, ESC, BEL) and
// extended keys would reach the caller's terminal where the key is shown:
// they beep and the next key is taken.
TEST(Preferences, CommandKeysAreTakenAsRead) {
  struct Case {
    std::string keys;
    std::vector<std::string> later;
    std::uint8_t fore, back, special;
    int bells;
  };
  const std::vector<Case> cases = {
      {"1e2e3 q", {}, 'e', 'e', ' ', 0},
      {"17q", {}, '7', '|', '\\', 0},
      {"2\r\ax3", {kEscKey, "\x1b[A", "\x82q"}, '~', 'x', 0x82, 4},
  };
  for (CallKind kind : {CallKind::kAnsi, CallKind::kAscii}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(KindName(kind) + " " + c.keys);
      PrefsRun run(kind, Settings(0, 0), c.keys, c.later);
      EXPECT_EQ(run.user.foreKey, c.fore);
      EXPECT_EQ(run.user.backKey, c.back);
      EXPECT_EQ(run.user.specialKey, c.special);
      EXPECT_EQ(run.caller.bells(), c.bells);
    }
  }
  // The new key is shown where the old one was, or in the list again.
  PrefsRun full(CallKind::kAnsi, Settings(0, 0), "1e3 q");
  EXPECT_EQ(full.caller.Row(4), "    «1»  Foreground color selector:  e");
  EXPECT_EQ(full.caller.terminal().Text(38, 6, 1), " ");
  PrefsRun line(CallKind::kAscii, Settings(0, 0), "1eq");
  EXPECT_NE(line.caller.Received().find(
                "1\r\n\r\nChoose the character you want as your new "
                "ForeGround Key: \r\n\r\n    <1>  Foreground color "
                "selector:  e\r\n"),
            std::string::npos);
}

TEST(Preferences, DefaultColours) {
  struct Case {
    std::string keys;
    std::vector<std::string> later;
    int fore, back;
    int beeps;
    std::string foreName, backName;  // as shown, padded to 12
  };
  const std::vector<Case> cases = {
      {"4b5hq", {}, 1, 7, 0, "Blue        ", "LightGray   "},
      // I is no background; the key wait refuses it.
      {"4p5iaq", {}, 15, 0, 1, "White       ", "Black       "},
      // ESC keeps the colour and shows its name again.
      {"4", {kEscKey, "q"}, 14, 0, 0, "Yellow      ", "Black       "},
      {"5", {kEscKey, "q"}, 14, 0, 0, "Yellow      ", "Black       "},
  };
  for (CallKind kind : {CallKind::kAnsi, CallKind::kAscii}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(KindName(kind) + " " + c.keys);
      PrefsRun run(kind, Settings(1, 1), c.keys, c.later);
      EXPECT_EQ(run.user.defaultFore, c.fore);
      EXPECT_EQ(run.user.defaultBack, c.back);
      EXPECT_EQ(run.caller.bells(), c.beeps);
      const std::string& foreName = c.foreName;
      const std::string& backName = c.backName;
      if (kind == CallKind::kAnsi) {
        EXPECT_EQ(run.caller.terminal().Text(38, 7, 12), foreName);
        EXPECT_EQ(run.caller.terminal().Text(38, 8, 12), backName);
        EXPECT_EQ(run.caller.Cell(38, 7).fore, 9);
        EXPECT_EQ(run.caller.Cell(38, 8).fore, 9);
        // The menu's rows are blank again.
        for (int r = 14; r <= 20; ++r) EXPECT_EQ(run.caller.Row(r), "") << r;
      } else {
        // The list shown after the last change.
        const std::string sent = run.caller.Received();
        const std::size_t last = sent.rfind("    <4>");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(sent.substr(last, 51),
                  "    <4>  Default foreground color:   " + foreName + "\r\n");
        EXPECT_EQ(sent.substr(last + 51, 51),
                  "    <5>  Default background color:   " + backName + "\r\n");
      }
    }
  }
}

// One row of the colour menu: four entries 20 columns apart from column 2.
std::string MenuRow(int first) {
  static const char* const kNames[] = {
      "Black       ", "Blue        ", "Green       ", "Cyan        ",
      "Red         ", "Magenta     ", "Brown       ", "LightGray   ",
      "DarkGray    ", "LightBlue   ", "LightGreen  ", "LightCyan   ",
      "LightRed    ", "LightMagenta", "Yellow      ", "White       "};
  std::string row = " ";
  for (int i = first; i < first + 4; ++i)
    row +=
        std::string(1, static_cast<char>('A' + i)) + " - " + kNames[i] + "    ";
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(Preferences, ColourMenuWhileItWaits) {
  struct Case {
    std::string key;
    int showDates, echoOn;
    int firstRow;  // of the entries
    std::vector<std::string> rows;
  };
  const std::string fore = "Choose a Default Foreground -";
  const std::string back = "Choose a Default Background -";
  const std::vector<Case> cases = {
      {"4",
       1,
       1,
       15,
       {MenuRow(0), MenuRow(4), MenuRow(8), MenuRow(12), "", fore}},
      {"5", 1, 1, 15, {MenuRow(0), MenuRow(4), "", back}},
      // With fewer options the prompt is higher, and so is the menu.
      {"4",
       0,
       0,
       13,
       {MenuRow(0), MenuRow(4), MenuRow(8), MenuRow(12), "", fore}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + std::to_string(c.firstRow));
    std::vector<std::string> seen;
    PrefsRun run(CallKind::kAnsi, Settings(c.showDates, c.echoOn), c.key,
                 {kEscKey, "q"}, &seen);
    ASSERT_EQ(seen.size(), 24U);
    const auto at = [&](int row) { return seen[std::size_t(row - 1)]; };
    EXPECT_EQ(at(c.firstRow - 1), "");
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(at(c.firstRow + static_cast<int>(i)), c.rows[i]) << i;
    // Every row of the menu is blank again afterwards.
    for (int r = c.firstRow - 1; r <= 20; ++r)
      EXPECT_EQ(run.caller.Row(r), "") << r;
  }
}

// The names are drawn in their colours, Black's in dark gray, the letters in
// white, the prompt in magenta.
TEST(Preferences, ColourMenuColours) {
  TestCaller caller;
  struct Colour {
    int column, row, fore;
  };
  const std::vector<Colour> cells = {{2, 3, 15},  {6, 3, 8},   {26, 3, 1},
                                     {46, 5, 10}, {26, 6, 13}, {62, 6, 15},
                                     {1, 8, 5}};
  std::vector<int> seen;
  const std::int64_t now = doorkit::Millis(caller.clock().Now());
  caller.waiter().Schedule(now + 500, [&] {
    for (const Colour& c : cells)
      seen.push_back(caller.Cell(c.column, c.row).fore);
  });
  caller.TypeAt(1, "\x1B");
  EXPECT_EQ(ChooseDefaultColour(caller.door(), true), kNoColourChosen);
  ASSERT_EQ(seen.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(seen[i], cells[i].fore) << cells[i].column << "," << cells[i].row;
  // Rows 2 to 8 below the start are blank again.
  for (int r = 2; r <= 8; ++r) EXPECT_EQ(caller.Row(r), "") << r;
}

}  // namespace
}  // namespace murivane::wall
