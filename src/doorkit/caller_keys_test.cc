#include "doorkit/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/scan_codes.h"

namespace murivane::doorkit {
namespace {

// Feeds `bytes` at time `at` and returns every key available at `askAt`.
std::string Decode(CallerKeyDecoder& d, std::string_view bytes, std::int64_t at,
                   std::int64_t askAt) {
  for (char c : bytes) d.Feed(static_cast<std::uint8_t>(c), at);
  std::string keys;
  while (d.HasKey(askAt)) keys += static_cast<char>(d.TakeKey());
  return keys;
}

std::string Ext(std::uint8_t scan) { return std::string(1, '\0') + char(scan); }

TEST(CallerKeyDecoderTest, CursorSequencesBecomeExtendedKeys) {
  struct Case {
    std::string sent;
    std::uint8_t scan;
  } cases[] = {
      {"\x1b[A", scan::kUp},          {"\x1b[B", scan::kDown},
      {"\x1b[C", scan::kRight},       {"\x1b[D", scan::kLeft},
      {"\x1b[H", scan::kHome},        {"\x1b[F", scan::kEnd},
      {"\x1bOA", scan::kUp},          {"\x1bOD", scan::kLeft},
      {"\x1b[1~", scan::kHome},       {"\x1b[2~", scan::kIns},
      {"\x1b[3~", scan::kDel},        {"\x1b[4~", scan::kEnd},
      {"\x1b[5~", scan::kPgUp},       {"\x1b[6~", scan::kPgDn},
      {"\x1b[1;5D", scan::kCtrlLeft}, {"\x1b[1;5C", scan::kCtrlRight},
  };
  for (const auto& c : cases) {
    CallerKeyDecoder d;
    EXPECT_EQ(Decode(d, c.sent + "x", 0, 0), Ext(c.scan) + "x")
        << c.sent.substr(1);
  }
}

TEST(CallerKeyDecoderTest, LoneEscapeWaitsThenIsPlain) {
  CallerKeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1b", 1000, 1000), "");
  ASSERT_TRUE(d.deadline().has_value());
  EXPECT_EQ(*d.deadline(), 1000 + CallerKeyDecoder::kEscapeWaitMs);
  EXPECT_FALSE(d.HasKey(1149));
  EXPECT_EQ(Decode(d, "", 0, 1150), "\x1b");
  EXPECT_FALSE(d.deadline().has_value());
}

TEST(CallerKeyDecoderTest, SequenceSplitAcrossReadsStillDecodes) {
  CallerKeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1b", 0, 50), "");
  EXPECT_EQ(Decode(d, "[", 100, 200), "");
  EXPECT_EQ(Decode(d, "A", 240, 240), Ext(scan::kUp));
}

TEST(CallerKeyDecoderTest, NonSequencesStayOrdinaryCharacters) {
  struct Case {
    std::string sent;
    std::string keys;
  } cases[] = {
      {"\x1bx", "\x1bx"},  // ESC then a letter
      {"\x1b\x1b[A", "\x1b" + Ext(scan::kUp)},
      {"\x1b[99~q", "\x1b[99~q"},           // unknown sequence
      {"\x1b[1;5;7;8;9Zq", "\x1b[1;5;7q"},  // too long: let through
      {"\x1b[\rq", "\x1b[\rq"},             // control byte breaks it
      {std::string("a\0b\xff", 4), std::string("a\0b\xff", 4)},
  };
  for (const auto& c : cases) {
    CallerKeyDecoder d;
    std::string got = Decode(d, c.sent, 0, 1000);
    if (std::string_view(c.sent).starts_with("\x1b[1;5;7"))
      EXPECT_TRUE(got.starts_with("\x1b[1;5;7;")) << "long sequence";
    else
      EXPECT_EQ(got, c.keys);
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
    EXPECT_EQ(Decode(d, c.sent, 0, 0), c.keys);
  }
}

TEST(CallerKeyDecoderTest, ClearForgetsHeldBytes) {
  CallerKeyDecoder d;
  Decode(d, "\x1b[", 0, 0);
  d.Clear();
  EXPECT_EQ(Decode(d, "A", 0, 1000), "A");
}

}  // namespace
}  // namespace murivane::doorkit
