#include "store/outgoing.h"

#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class OutgoingTest : public WallFixture {
 protected:
  void SetUp() override { std::filesystem::create_directory(tmp / "Outfiles"); }
};

PostHeader Header(StoredDate date, NetAddress origin) {
  PostHeader h;
  h.author = 7;
  h.date = date;
  h.origin = origin;
  return h;
}

TEST_F(OutgoingTest, FingerprintMixesTextColoursSignatureDateAndOrigin) {
  UserRecord author = User("Ann", today());
  author.signature = "Z";
  author.signatureColours = "\x0E";
  PostHeader h = Header({2026, 12, 15}, {1, 234, 56});
  std::vector<PostLine> lines = {{"AB", "\x0E\x1F"}};
  // Worked through by hand: b1 = 41^5A^0C^01^38, b2 = 0E^0E, b3 = 42^EA^0F^EA,
  // b4 = 1F^07.
  EXPECT_EQ(PostFingerprint(lines, author, h), 0x2E004D18u);

  // Same post, same value; one colour byte, one origin word, or the
  // signature changed, another value. Empty lines add nothing.
  std::vector<PostLine> withEmpty = {{"AB", "\x0E\x1F"}, {"", ""}};
  EXPECT_EQ(PostFingerprint(withEmpty, author, h), 0x2E004D18u);
  std::vector<PostLine> recoloured = {{"AB", "\x0E\x1E"}};
  EXPECT_NE(PostFingerprint(recoloured, author, h), 0x2E004D18u);
  PostHeader elsewhere = Header({2026, 12, 15}, {1, 234, 57});
  EXPECT_NE(PostFingerprint(lines, author, elsewhere), 0x2E004D18u);
  UserRecord other = author;
  other.signature = "Y";
  EXPECT_NE(PostFingerprint(lines, other, h), 0x2E004D18u);
  // A colour string shorter than its text counts zeros, as the record does.
  std::vector<PostLine> shortColours = {{"AB", "\x0E"}};
  std::vector<PostLine> zeroColour = {{"AB", std::string("\x0E\x00", 2)}};
  EXPECT_EQ(PostFingerprint(shortColours, author, h),
            PostFingerprint(zeroColour, author, h));
}

TEST_F(OutgoingTest, QueuedFilesGrowInStepWithoutTrailingEmptyLines) {
  UserRecord ann = User("Ann", today());
  UserRecord bob = User("Bob", today(), kReadOnly);
  std::vector<PostLine> first = Lines("a", 2);
  first.push_back({"", ""});
  first.push_back({"", ""});
  std::vector<PostLine> second = Lines("b", 3);
  second.insert(second.begin() + 1, PostLine{"", ""});  // inner gap kept
  ASSERT_TRUE(
      WriteOutgoingCopies(dir, 11, first, Header(today(), {1, 2, 3}), ann));
  ASSERT_TRUE(
      WriteOutgoingCopies(dir, 22, second, Header(today(), {1, 2, 3}), bob));

  std::vector<PostHeader> headers = Read<PostHeader>(names::kOutMsgs);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].firstLine, 1);
  EXPECT_EQ(headers[0].lastLine, 2);
  EXPECT_EQ(headers[1].firstLine, 3);
  EXPECT_EQ(headers[1].lastLine, 6);
  EXPECT_EQ(headers[1].author, 7);  // the sender's own user number
  std::vector<PostLine> lines = Read<PostLine>(names::kOutMsgTxt);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[5], second[3]);
  EXPECT_EQ(Read<UserRecord>(names::kOutUsers),
            (std::vector<UserRecord>{ann, bob}));
  EXPECT_EQ(Read<DupeEntry>(names::kOutDupe), (std::vector<DupeEntry>{11, 22}));
  EXPECT_TRUE(std::filesystem::exists(tmp / "Outfiles" / "MSGTXT.DAT"));

  // A post without text is not queued at all.
  std::vector<PostLine> blank(3, PostLine{"", ""});
  EXPECT_FALSE(WriteOutgoingCopies(dir, 33, blank, Header(today(), {}), ann));
  EXPECT_EQ(Read<PostHeader>(names::kOutMsgs).size(), 2u);
}

}  // namespace
}  // namespace murivane::store
