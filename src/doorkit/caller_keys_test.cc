#include "doorkit/caller_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doorkit/scan_codes.h"

namespace murivane::doorkit {

void PrintTo(const Key& key, std::ostream* out) {
  if (key.extended)
    *out << "<scan " << int(key.code) << ">";
  else
    *out << "'" << ::testing::PrintToString(char(key.code)) << "'";
}

namespace {

using Keys = std::vector<Key>;

Keys Chars(std::string_view text) {
  Keys keys;
  for (char c : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}
Keys Ext(std::uint8_t scan) { return {Key::Scan(scan)}; }
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Feeds `bytes` at time `at` and returns every key available at `askAt`.
Keys Decode(CallerKeyDecoder& d, std::string_view bytes, std::int64_t at,
            std::int64_t askAt) {
  for (char c : bytes) d.Feed(static_cast<std::uint8_t>(c), at);
  Keys keys;
  while (d.HasKey(askAt)) keys.push_back(d.TakeKey());
  return keys;
}

// Every form in which today's terminals send the keys, each a key of its
// own (the byte after it is a character again).
struct KeyForm {
  std::string sent;
  std::uint8_t scan;
};
const KeyForm kKeyForms[] = {
    {"\x1b[A", scan::kUp},
    {"\x1b[B", scan::kDown},
    {"\x1b[C", scan::kRight},
    {"\x1b[D", scan::kLeft},
    {"\x1b[H", scan::kHome},
    {"\x1b[F", scan::kEnd},
    {"\x1b[K", scan::kEnd},
    {"\x1bOA", scan::kUp},
    {"\x1bOB", scan::kDown},
    {"\x1bOC", scan::kRight},
    {"\x1bOD", scan::kLeft},
    {"\x1bOH", scan::kHome},
    {"\x1bOF", scan::kEnd},
    {"\x1b[1~", scan::kHome},
    {"\x1b[2~", scan::kIns},
    {"\x1b[3~", scan::kDel},
    {"\x1b[4~", scan::kEnd},
    {"\x1b[5~", scan::kPgUp},
    {"\x1b[6~", scan::kPgDn},
    {"\x1b[7~", scan::kHome},
    {"\x1b[8~", scan::kEnd},
    {"\x1bOP", scan::kF1},
    {"\x1bOS", scan::kF4},
    {"\x1b[11~", scan::kF1},
    {"\x1b[15~", scan::kF5},
    {"\x1b[21~", scan::kF10},
    {"\x1b[[A", scan::kF1},
    {"\x1b[[E", scan::kF5},
    {"\x1b[Z", scan::kShiftTab},
    // Ctrl: the PC's Ctrl forms where it has them, else the plain key.
    {"\x1b[1;5D", scan::kCtrlLeft},
    {"\x1b[1;5C", scan::kCtrlRight},
    {"\x1b[1;5H", scan::kCtrlHome},
    {"\x1b[1;5F", scan::kCtrlEnd},
    {"\x1b[5;5~", scan::kCtrlPgUp},
    {"\x1b[6;5~", scan::kCtrlPgDn},
    {"\x1b[5C", scan::kCtrlRight},
    {"\x1bO5D", scan::kCtrlLeft},
    {"\x1bOd", scan::kCtrlLeft},
    {"\x1bOc", scan::kCtrlRight},
    {"\x1b[5^", scan::kCtrlPgUp},
    {"\x1b[1;5A", scan::kUp},
    {"\x1b[3;5~", scan::kDel},
    {"\x1b[1;13C", scan::kCtrlRight},
    // Shift and Alt: the plain key.
    {"\x1b[1;2B", scan::kDown},
    {"\x1b[1;3D", scan::kLeft},
    {"\x1b[6;2~", scan::kPgDn},
    {"\x1b[2$", scan::kIns},
    {"\x1b[1;2P", scan::kF1},
    {"\x1b[1;5Q", scan::kF2},
    // Keys the PC had not, and sequences that name no key.
    {"\x1b[24~", scan::kUnknown},
    {"\x1b[99~", scan::kUnknown},
    {"\x1b[200~", scan::kUnknown},
    {"\x1b[24;80R", scan::kUnknown},
    {"\x1bOx", scan::kUnknown},
    {"\x1b[1;2;3A", scan::kUnknown},
    {"\x1b[1;99A", scan::kUnknown},
    {"\x1b[?1~", scan::kUnknown},
};

TEST(CallerKeyDecoderTest, EverySequenceIsOneKey) {
  for (const KeyForm& form : kKeyForms) {
    CallerKeyDecoder d;
    EXPECT_EQ(Decode(d, form.sent + "Qx", 0, 0), Ext(form.scan) + Chars("Qx"))
        << form.sent.substr(1);
  }
}

TEST(CallerKeyDecoderTest, SequenceBytesMayComeWithinTheWaitOfEachOther) {
  // Each byte 100 ms after the one before: longer than a sequence ever
  // takes on a slow line, within the wait for the next byte.
  constexpr std::int64_t kGap = 100;
  static_assert(kGap < CallerKeyDecoder::kEscapeWaitMs);
  for (const KeyForm& form : kKeyForms) {
    CallerKeyDecoder d;
    std::int64_t at = 1000;
    Keys keys;
    for (char c : form.sent) {
      keys = keys + Decode(d, std::string(1, c), at, at + kGap - 1);
      at += kGap;
    }
    EXPECT_EQ(keys, Ext(form.scan)) << form.sent.substr(1);
    EXPECT_FALSE(d.busy());
  }
}

TEST(CallerKeyDecoderTest, LoneEscapeWaitsThenIsPlain) {
  CallerKeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1b", 1000, 1000), Keys{});
  ASSERT_TRUE(d.deadline().has_value());
  EXPECT_EQ(*d.deadline(), 1000 + CallerKeyDecoder::kEscapeWaitMs);
  EXPECT_FALSE(d.HasKey(1149));
  EXPECT_EQ(Decode(d, "", 0, 1150), Chars("\x1b"));
  EXPECT_FALSE(d.deadline().has_value());
  // A second part that comes too late: ESC, then the characters.
  EXPECT_EQ(Decode(d, "\x1b", 2000, 2150), Chars("\x1b"));
  EXPECT_EQ(Decode(d, "[A", 2200, 2200), Chars("[A"));
}

TEST(CallerKeyDecoderTest, NonSequencesStayOrdinaryCharacters) {
  struct Case {
    std::string sent;
    Keys keys;
  } cases[] = {
      {"\x1bx", Chars("\x1bx")},  // ESC then a letter (Alt-x)
      {"\x1b\x1b[A", Chars("\x1b") + Ext(scan::kUp)},
      {"\x1b[\rq", Chars("\x1b[\rq")},  // a control byte breaks it
      {"\x1b[1 q", Chars("\x1b[1 q")},
      {"\x1b[1;5;7;8;9Zq", Chars("\x1b[1;5;7;8;9Zq")},  // too long
      {std::string("a\0b\xff", 4), Chars(std::string("a\0b\xff", 4))},
  };
  for (const auto& c : cases) {
    CallerKeyDecoder d;
    EXPECT_EQ(Decode(d, c.sent, 0, 1000), c.keys) << c.sent;
  }
}

TEST(CallerKeyDecoderTest, EnterFormsAreOneCarriageReturn) {
  struct Case {
    std::string sent;
    std::string keys;
  } cases[] = {
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"\r\r\n", "\r\r"},
      {"\n", "\n"},  // a lone line feed is a key
      {std::string("\r\0\0", 3), std::string("\r\0", 2)},
  };
  for (const auto& c : cases) {
    CallerKeyDecoder d;
    EXPECT_EQ(Decode(d, c.sent, 0, 0), Chars(c.keys));
  }
}

TEST(CallerKeyDecoderTest, DeleteIsBackspace) {
  CallerKeyDecoder d;
  EXPECT_EQ(Decode(d,
                   "ab\x7f\x08\x7f"
                   "c",
                   0, 0),
            Chars("ab\b\b\bc"));
  // Also where it breaks a sequence.
  EXPECT_EQ(Decode(d, "\x1b[\x7f", 0, 0), Chars("\x1b[\b"));
}

TEST(CallerKeyDecoderTest, ClearForgetsHeldBytes) {
  CallerKeyDecoder d;
  Decode(d, "\x1b[", 0, 0);
  d.Clear();
  EXPECT_EQ(Decode(d, "A", 0, 1000), Chars("A"));
}

}  // namespace
}  // namespace murivane::doorkit
