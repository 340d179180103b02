#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "base/cp437.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/le_codec.h"
#include "base/pstring.h"
#include "base/terminal_text.h"
#include "testing/temp_dir.h"

namespace murivane::base {
namespace {

TEST(Cp437, GlyphsAndRoundTrip) {
  struct Case {
    std::uint8_t byte;
    char32_t ch;
  };
  for (Case c : {Case{0x01, 0x263A},
                 {0x41, 'A'},
                 {0x7F, 0x2302},
                 {0x80, 0x00C7},
                 {0xB0, 0x2591},
                 {0xC4, 0x2500},
                 {0xDB, 0x2588},
                 {0xE1, 0x00DF},
                 {0xFE, 0x25A0},
                 {0xFF, 0x00A0}}) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.ch) << int(c.byte);
  }
  for (unsigned b = 1; b < 256; ++b) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_FALSE(UnicodeToCp437(0x20AC).has_value());  // the euro sign
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
}

// Only the bytes a terminal acts on are controls; the CP437 glyphs below
// 0x20 that posts use as special characters (arrows, pilcrow) stay.
TEST(TerminalText, ControlsAreBlankedAndGlyphsKept) {
  std::string controls;
  for (unsigned b = 0; b < 256; ++b)
    if (IsTerminalControl(static_cast<std::uint8_t>(b)))
      controls += static_cast<char>(b);
  EXPECT_EQ(controls, std::string("\0\a\b\t\n\v\f\r\x1B\x7F", 10));
  EXPECT_EQ(WithoutTerminalControls(
                std::string("Evil\x1B]0;x\a\b\0\x10\x1E\xDB", 15)),
            "Evil ]0;x   \x10\x1E\xDB");
}

TEST(Codec, LittleEndianFields) {
  std::vector<std::uint8_t> b(8, 0);
  PutI16(b, 0, -2);
  PutU16(b, 2, 0x1234);
  PutU32(b, 4, 0xA1B2C3D4);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{0xFE, 0xFF, 0x34, 0x12, 0xD4, 0xC3,
                                          0xB2, 0xA1}));
  EXPECT_EQ(GetI16(b, 0), -2);
  EXPECT_EQ(GetU16(b, 2), 0x1234);
  EXPECT_EQ(GetU32(b, 4), 0xA1B2C3D4u);
}

TEST(PString, LengthByteRules) {
  std::vector<std::uint8_t> b = {3, 'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(GetPString(b, 0, 5), "abc");  // bytes behind the length ignored
  b[0] = 200;                             // damaged: above the field's size
  EXPECT_EQ(GetPString(b, 0, 5), "abcde");
  PutPString(b, 0, 5, "toolongtext");
  EXPECT_EQ(b, (std::vector<std::uint8_t>{5, 't', 'o', 'o', 'l', 'o'}));
  PutPString(b, 0, 5, "x");
  EXPECT_EQ(b, (std::vector<std::uint8_t>{1, 'x', 0, 0, 0, 0}));
}

TEST(FileTest, LockExcludesOtherOpensAndIsReleasedOnClose) {
  testing::TempDir dir;
  auto [a, ra] = File::Open(dir / "x.dat", O_RDWR | O_CREAT);
  auto [b, rb] = File::Open(dir / "x.dat", O_RDWR);
  ASSERT_EQ(ra, kIoOk);
  ASSERT_EQ(rb, kIoOk);
  EXPECT_EQ(a.TryLock(), kIoOk);
  EXPECT_EQ(b.TryLock(), kIoAccessDenied);
  a.Close();
  EXPECT_EQ(b.TryLock(), kIoOk);
}

TEST(FileTest, ShortReadIsDiskReadAndMissingFileIsTwo) {
  testing::TempDir dir;
  testing::WriteBytes(dir / "f", {1, 2, 3});
  auto [f, r] = File::Open(dir / "f", O_RDONLY);
  ASSERT_EQ(r, kIoOk);
  std::uint8_t buf[4];
  EXPECT_EQ(f.ReadAt(0, buf), kIoDiskRead);
  EXPECT_EQ(f.ReadAt(0, std::span(buf, 3)), kIoOk);
  EXPECT_EQ(File::Open(dir / "none", O_RDONLY).second, kIoFileNotFound);
  EXPECT_EQ(File::Open(dir / "none/x", O_RDONLY).second, kIoFileNotFound);
  EXPECT_EQ(File::Open(dir / "f/x", O_RDONLY).second, kIoPathNotFound);
}

TEST(FileTest, IsStillNoticesReplacement) {
  testing::TempDir dir;
  testing::WriteBytes(dir / "a", {1});
  testing::WriteBytes(dir / "b", {2});
  auto [f, r] = File::Open(dir / "a", O_RDONLY);
  ASSERT_EQ(r, kIoOk);
  EXPECT_TRUE(f.IsStill(dir / "a"));
  std::rename((dir / "b").c_str(), (dir / "a").c_str());
  EXPECT_FALSE(f.IsStill(dir / "a"));
}

TEST(FileTest, NamesResolveIgnoringCase) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "OutFiles");
  testing::WriteBytes(dir / "OutFiles" / "msgs.DAT", {});
  EXPECT_EQ(ResolvePath(dir.path(), "outfiles/MSGS.dat"),
            dir / "OutFiles" / "msgs.DAT");
  EXPECT_EQ(ResolvePath(dir.path(), "Outfiles/SIG.DAT"),
            dir / "OutFiles" / "SIG.DAT");
  EXPECT_EQ(ResolveName(dir.path(), "Users.Dat"), dir / "Users.Dat");
}

}  // namespace
}  // namespace murivane::base
