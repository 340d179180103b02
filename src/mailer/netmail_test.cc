#include "mailer/netmail.h"

#include "mailer/packet_name.h"
#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

TEST(PacketNameTest, AddressAndTimeOfDayMakeTheName) {
  // 135927 + 123456 = 259383, then a "0": 2593830, padded to 02593830.
  EXPECT_EQ(MakePacketName("1:234/56", kMailerNow, "MRV"), "MR593830.MRV");
  // Nine or more characters: the eight before the last.
  // 2:250/10.3 gives 2250103; 23:59:59.99 gives 23595999; sum 25846102.
  base::LocalTime late{2026, 1, 1, 23 * 3600 + 59 * 60 + 59, 99};
  EXPECT_EQ(MakePacketName("2:250/10.3", late, "abc"), "MR846102.abc");
  // Midnight: T is 0000, the address alone counts.
  EXPECT_EQ(MakePacketName("1:2/3", {2026, 1, 1, 0, 0}, "MRV"), "MR001230.MRV");
  EXPECT_EQ(NextPacketName("MR999999.MRV", 1), "MR000000.MRV");
  EXPECT_EQ(NextPacketName("MR593830.MRV", 2), "MR593832.MRV");
}

TEST(NetmailTest, FidoDateText) {
  EXPECT_EQ(FidoDateText({2005, 1, 9, 8 * 3600 + 3 * 60 + 2, 0}),
            "09 Jan 05  08:03:02");
  EXPECT_EQ(FidoDateText({1996, 3, 5, 14 * 3600 + 7 * 60 + 9, 0}),
            "05 Mar 96  14:07:09");
}

AttachRequest Request(MailerKind kind, std::string dest, bool hold,
                      bool crash) {
  AttachRequest r;
  r.kind = kind;
  r.packetPath = "/bbs/wall/Outfiles/MR593830.MRV";
  r.destinationText = dest;
  r.destination = *SplitAddress(dest);
  r.ownAddressText = "1:234/57";
  r.ownAddress = *SplitAddress("1:234/57");
  r.hold = hold;
  r.crash = crash;
  return r;
}

TEST(NetmailTest, HeaderFieldsAtTheirOffsets) {
  StoredMessage m = BuildAttachMessage(
      Request(MailerKind::kBinkley, "2:250/10.3", true, true), kMailerNow);
  std::vector<std::uint8_t> file = EncodeStoredMessage(m);
  ASSERT_EQ(file.size(), kMessageHeaderSize + m.text.size() + 1);
  auto text = [&](std::size_t at, std::size_t width) {
    return std::string(file.begin() + static_cast<long>(at),
                       file.begin() + static_cast<long>(at + width));
  };
  auto u16 = [&](std::size_t at) { return base::GetU16(file, at); };
  EXPECT_EQ(text(0, 36), "MURIV" + std::string(31, '\0'));
  EXPECT_EQ(text(36, 36), "MURIV" + std::string(31, '\0'));
  std::string subject = "^/bbs/wall/Outfiles/MR593830.MRV";  // real case
  EXPECT_EQ(text(72, 72), subject + std::string(72 - subject.size(), '\0'));
  EXPECT_EQ(text(144, 20), std::string("15 Dec 26  13:05:09") + '\0');
  EXPECT_EQ(u16(164), 1);    // times read
  EXPECT_EQ(u16(166), 10);   // destination node, the point left out
  EXPECT_EQ(u16(168), 57);   // origin node
  EXPECT_EQ(u16(170), 11);   // cost
  EXPECT_EQ(u16(172), 234);  // origin net
  EXPECT_EQ(u16(174), 250);  // destination net
  for (std::size_t at = 176; at <= 184; at += 2) EXPECT_EQ(u16(at), 0) << at;
  EXPECT_EQ(u16(186), 0x0393);  // HOLD CRASH
  EXPECT_EQ(u16(188), 0);
  EXPECT_EQ(text(190, file.size() - 190),
            std::string("\x01INTL 2:250/10.3 1:234/57 \r\x01\r") + '\0');
  EXPECT_EQ(DecodeStoredMessage(file), m);
}

TEST(NetmailTest, MailerKindsDifferInSubjectAndFlags) {
  struct Case {
    MailerKind kind;
    bool hold, crash;
    const char* subjectStart;
    std::uint16_t attribute;
    bool flags;
  };
  const Case cases[] = {
      {MailerKind::kBinkley, false, false, "^/bbs", 0x0191, false},
      {MailerKind::kDBridge, true, false, "/bbs", 0x0391, true},
      {MailerKind::kFrontDoor, false, true, "/bbs", 0x0193, true},
  };
  for (const Case& c : cases) {
    StoredMessage m = BuildAttachMessage(
        Request(c.kind, "1:234/56", c.hold, c.crash), kMailerNow);
    EXPECT_TRUE(m.subject.starts_with(c.subjectStart));
    EXPECT_EQ(m.attribute, c.attribute);
    std::string intl = "\x01INTL 1:234/56 1:234/57 \r\x01\r";
    EXPECT_EQ(m.text, c.flags ? intl +
                                    "\x01"
                                    "FLAGS DIR KFS\n\r"
                              : intl);
  }
  // A subject that does not fit is cut by the encoder only as a last guard;
  // the sender refuses such a path beforehand.
  StoredMessage longOne;
  longOne.subject = std::string(100, 'x');
  EXPECT_EQ(DecodeStoredMessage(EncodeStoredMessage(longOne))->subject.size(),
            kMaxSubjectLength);
}

TEST(NetmailTest, NextMessageNumberFollowsTheHighest) {
  testing::TempDir dir;
  for (const char* name : {"3.MSG", "10.msg", "README.TXT", "abc.MSG"})
    testing::WriteText(dir / name, "x");
  EXPECT_EQ(HighestMessageNumber(dir.path()), 10);
  StoredMessage m;
  m.subject = "s";
  EXPECT_EQ(WriteNextMessage(dir.path(), m), dir / "11.MSG");
  EXPECT_EQ(WriteNextMessage(dir.path(), m), dir / "12.MSG");
  EXPECT_EQ(DecodeStoredMessage(testing::ReadBytes(dir / "12.MSG"))->subject,
            "s");

  testing::TempDir empty;
  EXPECT_EQ(WriteNextMessage(empty.path(), m), empty / "1.MSG");
  testing::TempDir padded;
  testing::WriteText(padded / "0001.MSG", "x");
  EXPECT_EQ(HighestMessageNumber(padded.path()), 1);
}

TEST(FidoAddressTest, NumbersAndSplitting) {
  EXPECT_EQ(NumberOf("56.1"), 56);
  EXPECT_EQ(NumberOf("234/5"), 234);
  EXPECT_EQ(NumberOf(""), 0);
  EXPECT_EQ(NumberOf("x1"), 0);
  EXPECT_EQ(SplitAddress("2:250/10.3"), (FidoAddress{2, 250, 10, 3}));
  EXPECT_EQ(SplitAddress("21:1/101@testnet"), (FidoAddress{21, 1, 101, 0}));
  EXPECT_EQ(SplitAddress("1:234"), std::nullopt);
  EXPECT_EQ(SplitAddress("234/56"), std::nullopt);
  EXPECT_EQ(SplitAddress("1:99999/1"), std::nullopt);
}

}  // namespace
}  // namespace murivane::mailer
