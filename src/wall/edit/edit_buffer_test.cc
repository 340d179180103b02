/*
 * Drives an EditBuffer through key strings and checks the resulting lines, colour bytes, cursor
 * and outcome. Most cases are Scenario tables run by Check. Check builds a buffer with the given
 * width and line count and the default colour 0x0E, loads the starting lines, calls Start, feeds
 * the keys through RunKeys and compares every line from 1 to maxLines. A few tests instead call
 * ColourInEffect, RedrawEnd, TakeDamage and the constructor's geometry directly.
 */
#include "wall/edit/edit_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wall/testing/edit_test_keys.h"

namespace murivane::wall {
namespace {

using testing::RunKeys;
constexpr std::uint8_t kYellowOnBlack = 0x0E;

// Colour lines written as two hex digits per real byte and "." for
// KeepColour: "0E.." is 0x0E, Keep, Keep.
store::ColourString Cols(std::string_view spec) {
  store::ColourString out;
  // A '.' uses one spec character and stands for one KeepColour byte. Anything else uses two
  // characters, read as a base-16 byte. So "0E.0C" gives four bytes: 0x0E, Keep, Keep, 0x0C.
  for (std::size_t i = 0; i < spec.size();) {
    if (spec[i] == '.') {
      out += static_cast<char>(store::kKeepColour);
      ++i;
    } else {
      out += static_cast<char>(
          std::stoi(std::string(spec.substr(i, 2)), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

// Gives n KeepColour bytes in Cols notation. For example, "0E" + Keeps(70) is 71 bytes, which
// matches the 71 characters of kA70 + " ".
std::string Keeps(std::size_t n) { return std::string(n, '.'); }

std::string C(char letter) { return std::string(1, testing::CtrlKey(letter)); }
// These are two-key control sequences. In the cases, kHome puts the cursor at column 1, and kEnd
// puts it one past the line's last character.
const std::string kHome = C('Q') + C('Q');
const std::string kEnd = C('Q') + C('Z');
const std::string kTop = C('Q') + C('S');

struct Line {
  std::string text;
  std::string colours;  // as for Cols
};

struct Scenario {
  const char* name;
  int width;
  int maxLines;
  std::vector<Line> loaded;  // lines 1.. before the editor starts
  std::string keys;
  // Rows past the end of this list are only checked for empty text, because Check never compares
  // their colour lines.
  std::vector<Line> expected;  // lines 1..; all further lines are empty
  int row;
  int col;
  EditOutcome outcome = EditOutcome::kEditing;
};

void Check(const Scenario& s) {
  SCOPED_TRACE(s.name);
  EditBuffer buffer(s.width, s.maxLines, kYellowOnBlack);
  for (std::size_t i = 0; i < s.loaded.size(); ++i)
    buffer.SetLine(static_cast<int>(i) + 1, s.loaded[i].text,
                   Cols(s.loaded[i].colours));
  buffer.Start();
  RunKeys(buffer, s.keys);
  for (int r = 1; r <= s.maxLines; ++r) {
    SCOPED_TRACE("line " + std::to_string(r));
    // Row r matches expected[r - 1]. Rows with no entry only have their text compared, since an
    // empty line can still hold a pending byte.
    std::size_t i = static_cast<std::size_t>(r - 1);
    if (i < s.expected.size()) {
      EXPECT_EQ(buffer.Text(r), s.expected[i].text);
      EXPECT_EQ(buffer.Colours(r), Cols(s.expected[i].colours));
    } else {
      EXPECT_EQ(buffer.Text(r), "");
    }
  }
  EXPECT_EQ(buffer.state().row, s.row);
  EXPECT_EQ(buffer.state().col, s.col);
  EXPECT_EQ(buffer.state().outcome, s.outcome);
}

// Seventy characters plus a blank bring the next typed word to column 72, where the wrap rules
// apply.
const std::string kA70 = std::string(70, 'a');

TEST(EditBuffer, TypingAndColourBytes) {
  // A colour spec is one byte longer than its text when a pending byte is present. For example,
  // "abc" leaves "0E..": three character bytes plus the pending one, with the cursor at column 4.
  // Overwriting at column 1 keeps the five bytes "0E..." unchanged. Inserting at column 1 gives
  // the new character the 0x0E, and the old first character drops to Keep.
  const Scenario cases[] = {
      {"first character takes the default byte, then KeepColour",
       77,
       4,
       {},
       "abc",
       {{"abc", "0E.."}},
       1,
       4},
      {"overwrite in the middle keeps the colour byte",
       77,
       4,
       {},
       "abcd" + kHome + "X",
       {{"Xbcd", "0E..."}},
       1,
       2},
      {"insert in the middle",
       77,
       4,
       {},
       "abcd" + C('V') + kHome + C('D') + "X",
       {{"aXbcd", "0E...."}},
       1,
       3},
      {"insert at column 1 takes the colour change with it",
       77,
       4,
       {},
       "ab" + C('V') + kHome + "X",
       {{"Xab", "0E.."}},
       1,
       2},
      {"insert at the end takes the pending byte",
       77,
       4,
       {},
       "ab~M" + C('V') + "c",
       {{"abc", "0E.0C"}},
       1,
       4},
      {"overwrite at the end takes the pending byte",
       77,
       4,
       {},
       "ab~Mc",
       {{"abc", "0E.0C"}},
       1,
       4},
      {"a pick just past the end replaces the pending byte",
       77,
       4,
       {},
       "ab~M~B",
       {{"ab", "0E.01"}},
       1,
       3},
      {"a background pick keeps the foreground in effect",
       77,
       4,
       {},
       "ab|E",
       {{"ab", "0E.4E"}},
       1,
       3},
      {"a pick on a character replaces its byte",
       77,
       4,
       {},
       "abc" + kHome + C('D') + "~M",
       {{"abc", "0E0C."}},
       1,
       2},
      {"special characters are typed",
       77,
       4,
       {},
       "a\\\xDB",
       {{"a\xDB", "0E."}},
       1,
       3},
      {"refused keys are not typed", 77, 4, {}, "a`b", {{"ab", "0E."}}, 1, 3},
      {"keypad digits move instead of typing",
       77,
       4,
       {},
       "abc def" + C('N') + "54X" + "1",
       {{"abc Xef", "0E......"}},
       1,
       8},
  };
  // SCOPED_TRACE in Check tags every failure with the case name, so one failing case doesn't hide
  // the others.
  for (const Scenario& s : cases) Check(s);
}

TEST(EditBuffer, WrapAndLastLineLimit) {
  const Scenario cases[] = {
      {"past column 72 the word and the cursor move down",
       77,
       2,
       {},
       kA70 + " bcd",
       {{kA70 + " ", "0E" + Keeps(70)}, {"bcd", "..."}},
       2,
       4},
      {"without a blank the line breaks after column 73",
       77,
       2,
       {},
       std::string(77, 'a'),
       {{std::string(73, 'a'), "0E" + Keeps(72)}, {"aaaa", "...."}},
       2,
       5},
      {"76 characters without a blank stay on the line",
       77,
       2,
       {},
       std::string(76, 'a'),
       {{std::string(76, 'a'), "0E" + Keeps(75)}},
       1,
       77},
      {"a long line that does not break keeps its pending byte",
       77,
       2,
       {},
       std::string(73, 'a') + "~M" + kHome + testing::CtrlKey('V') + "b",
       {{"b" + std::string(73, 'a'), "0E" + Keeps(73) + "0C"}},
       1,
       2},
      {"the last line holds width - 2 characters",
       77,
       1,
       {},
       std::string(76, 'a') + "b",
       {{std::string(74, 'a') + "b", "0E" + Keeps(74)}},
       1,
       75},
      {"the name form never wraps and stops at 28",
       30,
       1,
       {},
       "abcde fghij klmno pqrst uvwxyz 12345",
       {{"abcde fghij klmno pqrst uvw5", "0E" + Keeps(27)}},
       1,
       28},
      {"text wrapped past the last line is lost",
       77,
       2,
       {{"", "0E"}, {std::string(75, 'b'), Keeps(75)}},
       kA70 + " cc",
       {{kA70 + " ", "0E" + Keeps(70)},
        {"cc" + std::string(71, 'b'), Keeps(73)}},
       2,
       3},
  };
  for (const Scenario& s : cases) Check(s);
}

TEST(EditBuffer, Deletions) {
  // The line is 63 characters with exactly 63 colour bytes and no pending byte. kEnd therefore
  // puts the cursor at column 64.
  const std::string line1 = std::string(60, 'a') + " xy";
  const Scenario cases[] = {
      {"backspace carries a colour change",
       77,
       4,
       {},
       "ab~Mcd" + C('S') + "\b",
       {{"abd", "0E.0C"}},
       1,
       3},
      {"Del drops the colour change",
       77,
       4,
       {},
       "ab~Mcd" + C('S') + C('S') + C('G'),
       {{"abd", "0E.."}},
       1,
       3},
      {"Del at column 1 of line 1 keeps the first byte",
       77,
       4,
       {},
       "ab~Mc" + kHome + C('G'),
       {{"bc", "0E0C"}},
       1,
       1},
      {"Ctrl-T at column 1 of line 1 keeps the first byte",
       77,
       4,
       {},
       "ab~Mcd ef" + kHome + C('T'),
       {{"ef", "0E."}},
       1,
       1},
      {"Ctrl-T stops after the first sign below '-'",
       77,
       4,
       {},
       "ab,cd" + kHome + C('T'),
       {{"cd", "0E."}},
       1,
       1},
      {"Ctrl-Y on the only line gives back the default colour",
       77,
       4,
       {},
       "ab~Mc" + C('Y'),
       {{"", "0E"}},
       1,
       1},
      {"Ctrl-Y moves the line below up in the colour in effect",
       77,
       4,
       {},
       "a~Mbc\rde" + C('E') + C('Y'),
       {{"de", "0C."}},
       1,
       1},
      {"backspace at column 1 goes to the end of the line above",
       77,
       4,
       {},
       "ab\rcd" + kHome + "\b",
       {{"ab", "0E."}, {"cd", ".."}},
       1,
       3},
      {"backspace on line 1 column 1 does nothing",
       77,
       4,
       {},
       "\b",
       {{"", "0E"}},
       1,
       1},
      {"pull-up after a deletion",
       77,
       3,
       {{line1, "0E" + Keeps(62)},
        {"bb cc dd " + std::string(10, 'e'), Keeps(19)}},
       kEnd + "\b",
       {{std::string(60, 'a') + " xbb cc dd ", "0E" + Keeps(70)},
        {std::string(10, 'e'), Keeps(10)}},
       1,
       63},
      {"no pull-up when the next line is shorter than the room",
       77,
       3,
       {{line1, "0E" + Keeps(62)}, {"bb", ".."}},
       kEnd + "\b",
       {{std::string(60, 'a') + " x", "0E" + Keeps(61)}, {"bb", ".."}},
       1,
       63},
      {"Del at the end pulls the next line's words up",
       77,
       3,
       {{line1, "0E" + Keeps(62)},
        {"bb cc dd " + std::string(10, 'e'), Keeps(19)}},
       kEnd + C('G'),
       {{line1 + "bb cc dd ", "0E" + Keeps(71)},
        {std::string(10, 'e'), Keeps(10)}},
       1,
       64},
  };
  for (const Scenario& s : cases) Check(s);
}

TEST(EditBuffer, EnterAndCursor) {
  using O = EditOutcome;
  // In the finishing cases a trailing "X" follows the finishing key. The expected text leaves it
  // out, which shows that keys after the outcome changes don't alter the buffer.
  const Scenario cases[] = {
      {"Enter on an empty line 1 does nothing",
       77,
       4,
       {},
       "\r",
       {{"", "0E"}},
       1,
       1},
      {"Enter on a line with text goes to the next line",
       77,
       4,
       {},
       "ab\r",
       {{"ab", "0E."}, {"", "."}},
       2,
       1},
      {"Enter on an empty line 2 finishes",
       77,
       4,
       {},
       "ab\r\rX",
       {{"ab", "0E."}, {"", "."}},
       2,
       1,
       O::kFinished},
      {"Enter on the last line finishes when line 1 has text",
       77,
       2,
       {},
       "ab\rc\rX",
       {{"ab", "0E."}, {"c", "."}},
       2,
       2,
       O::kFinished},
      {"Enter on the last line while line 1 is empty does nothing",
       77,
       2,
       {{"", "0E"}, {"xy", ".."}},
       C('X') + "\r",
       {{"", "0E"}, {"xy", ".."}},
       2,
       1},
      {"the name form finishes on Enter",
       30,
       1,
       {},
       "Sysop\rX",
       {{"Sysop", "0E...."}},
       1,
       6,
       O::kFinished},
      {"Ctrl-Z finishes",
       77,
       4,
       {},
       "a" + C('Z') + "b",
       {{"a", "0E"}},
       1,
       2,
       O::kFinished},
      {"moving onto an empty line resets its colour line",
       77,
       4,
       {},
       "ab\r~M" + C('E') + C('X'),
       {{"ab", "0E."}, {"", "."}},
       2,
       1},
      {"up keeps the cursor inside the shorter line",
       77,
       4,
       {},
       "ab\rabcdef" + C('E'),
       {{"ab", "0E."}, {"abcdef", "......"}},
       1,
       3},
      {"right at the end goes to the next line, not past the last",
       77,
       2,
       {},
       "ab" + C('D') + C('D'),
       {{"ab", "0E."}, {"", "."}},
       2,
       1},
      {"word left and word right",
       77,
       4,
       {},
       "one two three" + C('A') + C('A') + "X" + C('F') + "Y",
       {{"one Xwo Yhree", "0E" + Keeps(12)}},
       1,
       10},
      {"end of text and top of text",
       77,
       4,
       {},
       "ab\rcde" + kTop + C('Q') + C('D') + "f",
       {{"ab", "0E."}, {"cdef", "...."}},
       2,
       5},
  };
  for (const Scenario& s : cases) Check(s);
}

TEST(EditBuffer, ColourInEffectCrossesLineEnds) {
  EditBuffer buffer(77, 4, kYellowOnBlack);
  buffer.Start();
  RunKeys(buffer, "abc\rde~Bf\rgh" + kTop + C('D') + "~M");
  // The pick on "b" reaches "d" on line 2 and stops at the Blue of "f".
  EXPECT_EQ(buffer.ColourInEffect(1, 1), 0x0E);
  EXPECT_EQ(buffer.ColourInEffect(3, 1), 0x0C);
  EXPECT_EQ(buffer.ColourInEffect(1, 2), 0x0C);
  EXPECT_EQ(buffer.ColourInEffect(3, 2), 0x01);
  EXPECT_EQ(buffer.ColourInEffect(2, 3), 0x01);
  // Past the end of a line the last byte counts.
  EXPECT_EQ(buffer.ColourInEffect(40, 2), 0x01);
  // From inside line 1 the redraw stops at line 2, which sets a colour.
  EXPECT_EQ(buffer.RedrawEnd(2, 1), 2);
  // Column 1 returns maxLines at once, without looking for a later line that sets a colour.
  EXPECT_EQ(buffer.RedrawEnd(1, 1), 4);
}

TEST(EditBuffer, ReportsWhatChanged) {
  EditBuffer buffer(77, 3, kYellowOnBlack);
  buffer.Start();
  RunKeys(buffer, "ab");
  EXPECT_EQ(buffer.TakeDamage(), (Damage{1, 1, 1}));
  // Taking the damage clears it, so a second call with no action in between reports nothing.
  EXPECT_TRUE(buffer.TakeDamage().Empty());
  RunKeys(buffer, kA70 + " cd");
  Damage wrap = buffer.TakeDamage();
  EXPECT_EQ(wrap.firstRow, 1);
  EXPECT_EQ(wrap.lastRow, 3);
  RunKeys(buffer, C('E') + C('Y'));
  EXPECT_EQ(buffer.TakeDamage(), (Damage{1, 1, 2}));
}

TEST(EditBuffer, StartGeometry) {
  // The constructor sets top from maxLines alone, before Start: 10 lines keep top 5, and 11 lines
  // move it to 2.
  EXPECT_EQ(EditBuffer(77, 10, 0).state().top, 5);
  EXPECT_EQ(EditBuffer(77, 11, 0).state().top, 2);
  EditBuffer buffer(77, 20, 0x1F);
  buffer.Start();
  EXPECT_EQ(buffer.Colours(1), Cols("1F"));
  EXPECT_FALSE(buffer.state().insertMode);
  EXPECT_FALSE(buffer.state().keypadMode);
}

}  // namespace
}  // namespace murivane::wall
