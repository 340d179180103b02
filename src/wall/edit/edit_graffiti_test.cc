// Writing and changing a graffiti up to the end of editing, as the caller
// sees it.
#include <gtest/gtest.h>

#include "wall/edit/graffiti_writer.h"
#include "wall/testing/entered_wall.h"

namespace murivane::wall {
namespace {

class ComposeTest : public testing::EnteredWallFixture {
 protected:
  void Enter(std::uint8_t access) {
    const store::StoredDate day{2024, 5, 1};
    store::UserRecord me = User("Me", day, access);
    me.defaultFore = 11;
    me.defaultBack = 1;
    WriteWall({me}, {{1, 2, day}}, store::NewSettings(day));
    Write<store::PostLine>(store::names::kMsgTxt,
                           {{"old one", "\x0E"}, {"old two", "\x0C"}});
    EnteredWallFixture::Enter("Me");
  }
  std::optional<EditBuffer> Compose(const store::PostRef* post) {
    return GraffitiWriter(caller->door(), *wall).Compose(post);
  }
};

TEST_F(ComposeTest, NewGraffitiWithTheHelpText) {
  Enter(store::kNormal);   // 4 lines: the help text, lines from row 6
  caller->Type("Hi\x1A");  // Ctrl-Z finishes
  std::optional<EditBuffer> text = Compose(nullptr);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->Text(1), "Hi");
  EXPECT_EQ(static_cast<std::uint8_t>(text->Colours(1)[0]),
            0x1B);  // the caller's default
  EXPECT_EQ(caller->Row(1),
            "Enter your Grafitti at the prompt, you may use up to 4 line(s).  "
            "Use standard");
  EXPECT_EQ(caller->Row(3),
            "editing.  Press ~ to change the Text Color,  press | to change "
            "the Background");
  EXPECT_EQ(
      caller->Row(4),
      "Color,  or press \\ to add «Special Characters» to your grafitti.");
  EXPECT_EQ(caller->Cell(17, 3).fore, 12);  // the command key in light red
  EXPECT_EQ(caller->Cell(33, 3).fore, 3);   // "Text Color," in cyan
  EXPECT_EQ(caller->Cell(1, 4).back, 6);    // "Color," black on brown
  EXPECT_EQ(caller->Row(5), "");
  EXPECT_EQ(caller->Row(6), ">» Hi");
  for (int row = 7; row <= 9; ++row) EXPECT_EQ(caller->Row(row), ">»") << row;
  EXPECT_EQ(caller->Row(10), "");
  EXPECT_EQ(caller->Cell(1, 6).fore, 3);
  EXPECT_EQ(caller->Cell(2, 6).fore, 14);
  EXPECT_EQ(caller->Cell(4, 6).fore, 11);  // typed in the caller's colours
  EXPECT_EQ(caller->Cell(4, 6).back, 1);
}

TEST_F(ComposeTest, LongGraffitiGetsTheLegendAndThrowingAwayGivesNothing) {
  Enter(store::kSysop);  // 20 lines: the legend, lines from row 3
  caller->Type("x\x1By");
  EXPECT_FALSE(Compose(nullptr).has_value());
  EXPECT_EQ(caller->Row(1),
            "  ~ = Text Color │ | = Background Color │ \\ = Special Character "
            "│ Esc = Abort");
  EXPECT_EQ(caller->Cell(3, 1).fore, 4);
  EXPECT_EQ(caller->Cell(3, 1).back, 7);
  EXPECT_EQ(caller->Cell(5, 1).fore, 0);
  EXPECT_EQ(caller->Cell(80, 1).back, 7);  // the row is cleared in light grey
  EXPECT_EQ(caller->Row(22), ">»");
  EXPECT_EQ(caller->Row(23), "");
}

TEST_F(ComposeTest, ChangingAPostLoadsItsLines) {
  Enter(store::kSysop);
  caller->Type("\x11\x04!\x1A");  // Ctrl-Q Ctrl-D: end of text, then type
  const store::PostRef post = wall->RefOf(1);
  std::optional<EditBuffer> text = Compose(&post);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->Text(1), "old one");
  EXPECT_EQ(text->Text(2), "old two!");
  EXPECT_EQ(caller->Row(3), ">» old one");
  EXPECT_EQ(caller->Cell(4, 3).fore, 14);
  EXPECT_EQ(caller->Cell(4, 4).fore, 12);
}

TEST_F(ComposeTest, PlainTextCallerGetsTheLineEditor) {
  const store::StoredDate day{2024, 5, 1};
  WriteWall({User("Me", day)}, {}, store::NewSettings(day));
  EnteredWallFixture::Enter("Me", {.kind = doorkit::testing::CallKind::kAscii});
  caller->TakeReceived();
  caller->Type("Hi\x1A");
  std::optional<EditBuffer> text = Compose(nullptr);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->Text(1), "Hi");
  std::string seen = caller->TakeReceived();
  EXPECT_EQ(seen.find('\x1B'), std::string::npos);  // no escape sequences
  EXPECT_NE(seen.find("line(s).  Use standard"), std::string::npos);
  EXPECT_EQ(seen.substr(seen.size() - 9), ">> Hi\r\n\r\n");
}

}  // namespace
}  // namespace murivane::wall
