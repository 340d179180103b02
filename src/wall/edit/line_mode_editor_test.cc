#include "wall/edit/line_mode_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/testing/test_caller.h"
#include "wall/edit/edit_view.h"

namespace murivane::wall {
namespace {

using doorkit::testing::CallerOptions;
using doorkit::testing::CallKind;
using doorkit::testing::TestCaller;

constexpr char kKeep = static_cast<char>(store::kKeepColour);
const std::string kFinish = "\x1A";
const std::string kEnds = "\r\n\r\n";  // shown when the editor ends

std::string As(int n, char c = 'a') {
  return std::string(static_cast<std::size_t>(n), c);
}

// An ASCII caller typing `keys` into a graffiti of `maxLines` lines.
struct LineRun {
  LineRun(int maxLines, const std::string& keys, int width = kGraffitiWidth)
      : caller(CallerOptions{.kind = CallKind::kAscii}),
        buffer(width, maxLines, 0x0E) {
    caller.Type(keys);
    thrownAway = EditLines(caller.door(), buffer, user).Run();
  }
  TestCaller caller;
  store::UserRecord user;  // command keys ~ | and backslash
  EditBuffer buffer;
  bool thrownAway = false;
};

TEST(LineModeEditor, EchoesTypingAfterThePrompt) {
  LineRun run(3, "Hi there" + kFinish);
  EXPECT_FALSE(run.thrownAway);
  EXPECT_EQ(run.caller.Received(), ">> Hi there" + kEnds);
  EXPECT_EQ(run.buffer.Text(1), "Hi there");
  EXPECT_EQ(run.buffer.Colours(1), "\x0E" + As(7, kKeep));
}

TEST(LineModeEditor, WrapsAndErasesOnTheCallersScreen) {
  struct Case {
    std::string name;
    std::string keys;
    std::string bytes;  // everything the caller receives
    std::string line1;
    std::string line2;
  };
  const Case cases[] = {
      // The last word moves to a new ">> " line and is erased above; the
      // character that caused the wrap was never shown there.
      {"word", As(68) + " bcde", ">> " + As(68) + " bcd\b\b\b   \r\n>> bcde",
       As(68) + " ", "bcde"},
      // A break on a sign keeps the sign on the caller's screen.
      {"sign", As(68) + "-bcde", ">> " + As(68) + "-bcd\b\b\b   \r\n>> bcde",
       As(68) + "-", "bcde"},
      // A carry of one blank is dropped: the next line starts empty.
      {"blank", As(72) + "   x", ">> " + As(72) + "  \r\n>> x", As(72) + "  ",
       "x"},
      // No break at all: the hard break keeps 73 characters.
      {"hard", As(77), ">> " + As(76) + "\b\b\b   \r\n>> aaaa", As(73), "aaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRun run(2, c.keys + kFinish);
    EXPECT_EQ(run.caller.Received(), c.bytes + kEnds);
    EXPECT_EQ(run.buffer.Text(1), c.line1);
    EXPECT_EQ(run.buffer.Text(2), c.line2);
    EXPECT_EQ(run.buffer.Colours(2).size(), c.line2.size());
    EXPECT_EQ(run.caller.Row(2).substr(0, 3 + c.line2.size()), ">> " + c.line2);
  }
}

TEST(LineModeEditor, LastLineLimitStepsBackBeforeTheEcho) {
  LineRun run(2, "x\r" + As(75) + "bc" + kFinish);
  EXPECT_EQ(run.buffer.Text(2), As(74) + "c");
  EXPECT_EQ(run.caller.Received(),
            ">> x\r\n>> " + As(75) + "\b \bb\b \bc" + kEnds);
  EXPECT_EQ(run.caller.Row(2), ">> " + As(74) + "c");
}

TEST(LineModeEditor, OneLineFormKeepsItsLimit) {
  LineRun run(1, As(28) + "z" + kFinish, kNameWidth);
  EXPECT_EQ(run.buffer.Text(1), As(27) + "z");
  EXPECT_EQ(run.caller.Received(), ">> " + As(28) + "\b \bz" + kEnds);
}

TEST(LineModeEditor, BackspaceErasesAndBeepsAtColumnOne) {
  LineRun run(3, "abc\b\rd\b\b\be" + kFinish);
  EXPECT_EQ(run.buffer.Text(1), "ab");
  EXPECT_EQ(run.buffer.Text(2), "e");
  EXPECT_EQ(run.buffer.state().row, 2);  // lines are never joined
  EXPECT_EQ(run.caller.Received(), ">> abc\b \b\r\n>> d\b \b\a\ae" + kEnds);
  EXPECT_EQ(run.caller.bells(), 2);
  EXPECT_EQ(run.caller.Row(1), ">> ab");
}

TEST(LineModeEditor, BackspaceOnLineOneKeepsTheFirstColour) {
  LineRun run(2, "a\bb" + kFinish);
  EXPECT_EQ(run.buffer.Text(1), "b");
  EXPECT_EQ(run.buffer.Colours(1), "\x0E");
}

TEST(LineModeEditor, EscapeAnsweredNoReprintsAndGoesOn) {
  LineRun run(3, "ab\rcd\x1Bne" + kFinish);
  EXPECT_FALSE(run.thrownAway);
  EXPECT_EQ(run.buffer.Text(2), "cde");
  EXPECT_EQ(run.caller.Received(),
            ">> ab\r\n>> cd\r\n\r\nThrow it away(Y/n)? "
            "\r\n\r\n>> ab\r\n>> cde" +
                kEnds);
}

TEST(LineModeEditor, EscapeThrowsAwayOnYesBlankAndEnter) {
  for (const std::string answer : {"y", "Y", " ", "\r"}) {
    SCOPED_TRACE(static_cast<int>(answer[0]));
    LineRun run(3, "ab\x1B" + answer);
    EXPECT_TRUE(run.thrownAway);
    EXPECT_EQ(run.buffer.Text(1), "ab");
    EXPECT_EQ(run.caller.Received(),
              ">> ab\r\n\r\nThrow it away(Y/n)? " + kEnds);
  }
}

TEST(LineModeEditor, FinishRules) {
  struct Case {
    int maxLines;
    std::string keys;  // the editor must end after exactly these
    int row;
    std::string bytes;
  };
  const Case cases[] = {
      {3, "ab\r\r", 2, ">> ab\r\n>> "},    // an empty line other than line 1
      {2, "ab\rc\r", 2, ">> ab\r\n>> c"},  // the last line, line 1 has text
      {1, "ab\r", 1, ">> ab"},             // the one-line form
      {3, "\r\rab\x1A", 1, ">> ab"},       // empty line 1: CR does nothing
      {3, "ab\rc\x1A", 2, ">> ab\r\n>> c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LineRun run(c.maxLines, c.keys);
    EXPECT_FALSE(run.thrownAway);
    EXPECT_EQ(run.buffer.state().outcome, EditOutcome::kFinished);
    EXPECT_EQ(run.buffer.state().row, c.row);
    EXPECT_EQ(run.caller.Received(), c.bytes + kEnds);
  }
}

TEST(LineModeEditor, ColourPickAppliesAndReprints) {
  LineRun run(3, "ab~mc" + kFinish);
  EXPECT_EQ(run.buffer.Text(1), "abc");
  EXPECT_EQ(run.buffer.Colours(1), std::string("\x0E") + kKeep + "\x0C");
  const std::string& got = run.caller.Received();
  EXPECT_EQ(got.substr(0, 5), ">> ab");
  const std::string tail = "Choose a Color - \r\n\r\n>> abc" + kEnds;
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

TEST(LineModeEditor, BackgroundPickKeepsTheForeground) {
  LineRun run(3, "a|bz" + kFinish);
  EXPECT_EQ(run.buffer.Colours(1), "\x0E\x1E");
}

TEST(LineModeEditor, EscapeFromAPickerStillReprints) {
  LineRun run(3,
              "ab~\x1B"
              "c" +
                  kFinish);
  EXPECT_EQ(run.buffer.Colours(1), std::string("\x0E") + kKeep + kKeep);
  const std::string& got = run.caller.Received();
  const std::string tail = "Choose a Color - \r\n\r\n>> abc" + kEnds;
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

TEST(LineModeEditor, SpecialCharacterIsTypedAfterTheReprint) {
  LineRun run(3, "ab\\a" + kFinish);
  EXPECT_EQ(run.buffer.Text(1), "ab\x10");
  const std::string& got = run.caller.Received();
  // A plain-text caller is sent the character's ASCII stand-in.
  const std::string tail = "Choose a character - \r\n\r\n>> ab>" + kEnds;
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

TEST(LineModeEditor, KeysTableRefusesBackquoteAndTilde) {
  const std::string keys = LineModeKeys(CommandKeys{'#', '|', '\\'});
  EXPECT_EQ(keys.find('`'), std::string::npos);
  EXPECT_EQ(keys.find('~'), std::string::npos);
  EXPECT_EQ(keys.find('\0'), std::string::npos);  // no extended keys
  EXPECT_NE(keys.find('\xAD'), std::string::npos);
  EXPECT_EQ(keys.find('\xA9'), std::string::npos);
  // Printables but two, CR, BS, 37 letters, Ctrl-Z, ESC, three commands.
  EXPECT_EQ(keys.size(), 93u + 2 + 37 + 2 + 3);
}

}  // namespace
}  // namespace murivane::wall
