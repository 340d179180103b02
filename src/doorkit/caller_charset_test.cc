#include "doorkit/caller_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::CallerOptions;
using testing::CallKind;
using testing::TestCaller;

constexpr int kRefused = -1;

// What the decoder makes of `bytes`: keys, and kRefused for each refusal.
std::vector<int> Decode(Utf8KeyDecoder& decoder, std::string_view bytes) {
  std::vector<int> out;
  for (char c : bytes) {
    decoder.Feed(static_cast<std::uint8_t>(c));
    while (decoder.HasOutput()) {
      std::optional<std::uint8_t> key = decoder.Take();
      out.push_back(key ? *key : kRefused);
    }
  }
  return out;
}

TEST(Utf8KeyDecoderTest, CharactersBecomeCp437OrAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"ASCII and control keys", "a\r\x1b[A\x7f", {'a', 13, 27, '[', 'A', 127}},
      {"accented letter", "\xC3\xA9", {0x82}},
      {"full block", "\xE2\x96\x88", {0xDB}},
      {"no-break space", "\xC2\xA0", {0xFF}},
      {"not in CP437", "\xE2\x98\x83x", {kRefused, 'x'}},
      {"astral character", "\xF0\x9F\x98\x80", {kRefused}},
      {"CP437 picture below 0x20", "\xE2\x96\xBA", {kRefused}},
      {"CP437 picture at 0x7F", "\xE2\x8C\x82", {kRefused}},
      {"stray continuation",
       "\x80"
       "a",
       {kRefused, 'a'}},
      {"cut short by ASCII",
       "\xC3"
       "a",
       {kRefused, 'a'}},
      {"cut short by a lead byte", "\xE2\xC3\xA9", {kRefused, 0x82}},
      {"overlong two bytes", "\xC0\xAF", {kRefused, kRefused}},
      {"overlong three bytes", "\xE0\x80\xAF", {kRefused, kRefused, kRefused}},
      {"surrogate", "\xED\xA0\x80", {kRefused, kRefused, kRefused}},
      {"above U+10FFFF",
       "\xF4\x90\x80\x80",
       {kRefused, kRefused, kRefused, kRefused}},
      {"never a lead byte", "\xFF\xFE", {kRefused, kRefused}},
  };
  for (const Case& c : cases) {
    Utf8KeyDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.bytes), c.keys) << c.name;
    EXPECT_FALSE(decoder.holding()) << c.name;
  }
}

TEST(Utf8KeyDecoderTest, CharacterSplitAcrossReadsIsJoined) {
  Utf8KeyDecoder decoder;
  EXPECT_TRUE(Decode(decoder, "\xE2").empty());
  EXPECT_TRUE(decoder.holding());
  EXPECT_TRUE(Decode(decoder, "\x95").empty());
  EXPECT_EQ(Decode(decoder, "\x94"), std::vector<int>{0xC9});  // ╔
  decoder.Feed(0xC3);
  decoder.Clear();
  EXPECT_EQ(Decode(decoder, "a"), std::vector<int>{'a'});
}

TEST(Utf8ForCallerTest, GlyphsInUtf8AndControlsAsThemselves) {
  EXPECT_EQ(Utf8ForCaller('A'), "A");
  EXPECT_EQ(Utf8ForCaller(0xC9), "╔");
  EXPECT_EQ(Utf8ForCaller(0x82), "é");
  EXPECT_EQ(Utf8ForCaller(0x10), "►");
  EXPECT_EQ(Utf8ForCaller(0x1E), "▲");
  EXPECT_EQ(Utf8ForCaller(0xFF), "\u00A0");
  for (unsigned b = 0; b < 256; ++b) {
    if (base::IsTerminalControl(static_cast<std::uint8_t>(b))) {
      EXPECT_EQ(Utf8ForCaller(static_cast<std::uint8_t>(b)),
                std::string(1, static_cast<char>(b)));
    }
  }
}

// Every character the door can show looks the same on a UTF-8 terminal as
// on a CP437 one, in ANSI and in plain text.
TEST(Utf8CallerTest, ScreenLooksAsOnACp437Terminal) {
  std::string all;
  for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (CallKind kind : {CallKind::kAnsi, CallKind::kAscii}) {
    TestCaller cp437(CallerOptions{.kind = kind});
    TestCaller utf8(CallerOptions{.kind = kind, .utf8 = true});
    for (TestCaller* caller : {&cp437, &utf8}) {
      for (std::size_t at = 0; at < all.size(); at += 64)
        caller->door().ShowLine(all.substr(at, 64));
    }
    for (int row = 1; row <= 4; ++row)
      EXPECT_EQ(utf8.Row(row), cp437.Row(row)) << row;
    EXPECT_NE(utf8.Row(4).find(kind == CallKind::kAnsi ? "╔╩╦" : "+++"),
              std::string::npos);
  }
  // The escape sequences are the same bytes.
  TestCaller utf8({.utf8 = true});
  utf8.door().SetColours(14, 1);
  utf8.door().MoveCursor(3, 4);
  utf8.door().ShowText("\xC9\xCD\xBB");
  EXPECT_EQ(utf8.TakeReceived(), "\x1b[0;1;44;33m\x1b[4;3H╔═╗");
  EXPECT_EQ(utf8.Cell(3, 4).fore, 14);
}

TEST(Utf8CallerTest, TypedCharactersArriveAsCp437) {
  TestCaller caller({.utf8 = true});
  caller.TypeAt(1, "f\xC3");  // é split across two reads
  caller.TypeAt(2, "\xA9\xE2\x98\x83\xE2\x96\x92!");
  std::string keys;
  for (int i = 0; i < 4; ++i)
    keys += static_cast<char>(caller.door().GetKey().code);
  EXPECT_EQ(keys, "f\x82\xB1!");
  EXPECT_EQ(caller.bells(), 1);  // the snowman has no CP437 form
  caller.door().ShowText(keys);
  EXPECT_EQ(caller.Row(1), "fé▒!");
}

}  // namespace
}  // namespace murivane::doorkit
