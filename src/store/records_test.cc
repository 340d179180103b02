#include "store/records.h"

#include <gtest/gtest.h>

#include <vector>

namespace murivane::store {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A string field: length byte, text, then `fill` up to the field's size.
void Field(Bytes& out, std::string_view text, std::size_t capacity,
           std::uint8_t fill = 0) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), capacity - text.size(), fill);
}

void Words(Bytes& out, std::initializer_list<int> words) {
  for (int w : words) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
  }
}

template <class Record>
void ExpectRoundTrip(const Bytes& fixture, const Record& expected) {
  ASSERT_EQ(fixture.size(), kRecordSize<Record>);
  Record decoded;
  Decode(fixture, decoded);
  EXPECT_EQ(decoded, expected);
  Bytes encoded(kRecordSize<Record>, 0xAA);
  Encode(expected, encoded);
  EXPECT_EQ(encoded, fixture);
}

TEST(Records, UserRecordLayout) {
  Bytes b;
  Field(b, "Ann Smith", 30);
  Field(b, "Annie", 30);
  Field(b, "\x0E\xFF\xFF\x1C\xFF", 30);
  Words(b, {2026, 12, 15});
  b.insert(b.end(), {3, '~', '|', '\\', 14, 0, 1, 0});
  Words(b, {-2});
  UserRecord u{"Ann Smith",
               "Annie",
               "\x0E\xFF\xFF\x1C\xFF",
               {2026, 12, 15},
               kNormal,
               '~',
               '|',
               '\\',
               14,
               0,
               1,
               0,
               -2};
  ExpectRoundTrip(b, u);
}

TEST(Records, PostHeaderAndLineLayout) {
  Bytes h;
  Words(h, {7});
  h.push_back(1);
  Words(h, {1994, 2, 28, 1, 218, 101, 300, 302});
  ExpectRoundTrip(h, PostHeader{7, 1, {1994, 2, 28}, {1, 218, 101}, 300, 302});

  Bytes line;
  Field(line, "Hi!", 80);
  Field(line, "\x1E\xFF\x4F", 80);
  ExpectRoundTrip(line, PostLine{"Hi!", "\x1E\xFF\x4F"});
}

TEST(Records, SettingsEmbedTheSignatureAtFourteen) {
  Bytes sig;
  Words(sig, {2026, 1, 2, -1, -1, -1});
  Field(sig, "None", 30);
  Field(sig, "\x03\xFF\xFF\xFF", 30);
  BbsSignature own{{2026, 1, 2}, {-1, -1, -1}, "None", "\x03\xFF\xFF\xFF"};
  ExpectRoundTrip(sig, own);

  Bytes s = {0x42};
  Words(s, {100});
  s.insert(s.end(), {20, 10, 7, 4, 1, 0, 30, 0, 1, 0, 1});
  s.insert(s.end(), sig.begin(), sig.end());
  Words(s, {2026, 12, 14});
  SystemSettings settings = NewSettings({2026, 1, 2});
  settings.reserved = 0x42;
  settings.echoOn = 1;
  settings.maintDate = {2026, 12, 14};
  ExpectRoundTrip(s, settings);
}

TEST(Records, DupeEntryIsLittleEndian) {
  // b1..b4 = 0x11, 0x22, 0x33, 0x44: the file holds b4 b3 b2 b1.
  ExpectRoundTrip(Bytes{0x44, 0x33, 0x22, 0x11}, DupeEntry{0x11223344});
}

TEST(Records, DamagedLengthBytesAreCutToTheField) {
  Bytes line;
  Field(line, "", 80, 'x');
  Field(line, "", 80, 0x07);
  line[0] = 250;  // longer than the field
  line[81] = 81;
  PostLine decoded;
  Decode(line, decoded);
  EXPECT_EQ(decoded.text, std::string(80, 'x'));
  EXPECT_EQ(decoded.colours, std::string(80, '\x07'));
}

TEST(Records, DayNumberIgnoresLeapDays) {
  struct Case {
    StoredDate later, earlier;
    int days;
  };
  for (const Case& c : {Case{{2026, 2, 3}, {2026, 1, 31}, 3},
                        Case{{2024, 3, 1}, {2024, 2, 28}, 1},
                        Case{{2023, 3, 1}, {2023, 2, 28}, 1},
                        Case{{2025, 1, 1}, {2024, 12, 31}, 1},
                        Case{{2025, 3, 1}, {2024, 3, 1}, 365},
                        Case{{2024, 3, 31}, {2024, 2, 1}, 58}}) {
    EXPECT_EQ(DayNumber(c.later) - DayNumber(c.earlier), c.days)
        << c.later.year << "-" << c.later.month << "-" << c.later.day;
  }
  // A damaged month counts as the nearest real one instead of reading past
  // the table.
  EXPECT_EQ(DayNumber({2026, 0, 5}), DayNumber({2026, 1, 5}));
  EXPECT_EQ(DayNumber({2026, 40, 5}), DayNumber({2026, 12, 5}));
}

TEST(Records, SameAddressTreatsNoAddressAsAnyAddress) {
  NetAddress none{-1, 0, 0}, a{1, 218, 101}, b{1, 218, 102};
  EXPECT_TRUE(SameAddress(a, a));
  EXPECT_FALSE(SameAddress(a, b));
  EXPECT_TRUE(SameAddress(none, a));
  EXPECT_TRUE(SameAddress(b, none));
  EXPECT_EQ(AccessName(kReadOnly), "Read Only");
  EXPECT_EQ(AccessName(9), "Unknown");
}

}  // namespace
}  // namespace murivane::store
