// The records of the wall's data files, byte for byte, and the shared
// encodings inside them. All numbers are little-endian, records have no
// padding, strings are length-prefixed (base/pstring.h), text is CP437.
//
//   StoredDate (6)   year u16 | month u16 | day u16
//   NetAddress (6)   zone i16 | net i16 | node i16; zone -1 = no address
//
//   UserRecord (109, Users.Dat; record n is user n)
//     0 name[30]  31 signature[30]  62 signatureColours[30]  93 lastOn
//     99 access  100 foreKey  101 backKey  102 specialKey  103 defaultFore
//     104 defaultBack  105 showDates  106 showAddress  107 lastRead i16
//   PostHeader (19, Msgs.Dat; record n is post n, oldest first)
//     0 author i16  2 anonymous  3 date  9 origin  15 firstLine i16
//     17 lastLine i16 (record numbers in MsgTxt.Dat, from 1)
//   PostLine (162, MsgTxt.Dat)
//     0 text[80]  81 colours[80] (one colour byte per character)
//   BbsSignature (74, Sig.Dat; also inside SystemSettings)
//     0 date  6 address  12 bbsName[30]  43 bbsNameColours[30]
//   SystemSettings (94, SysInfo.Dat, one record)
//     0 reserved  1 maxPosts i16  3 linesPerLevel[5] (access 0..4)
//     8 keepPostDays  9 keepUserDays  10 showDates  11 allowAnonymous
//     12 showRealNames  13 echoOn  14 ownSignature  88 maintDate
//   DupeEntry (4, Dupe.Dat): u32 fingerprint b1<<24|b2<<16|b3<<8|b4,
//     little-endian, so the file holds b4 b3 b2 b1
//   NodeId (1, Inuse.Dat): 0 local console, 1..250 a node, 251..255 an
//     exporter
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/le_codec.h"

namespace murivane::store {

using base::Bytes;
using base::MutableBytes;

struct StoredDate {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  bool operator==(const StoredDate&) const = default;
};

StoredDate Today(base::Clock& clock);
StoredDate ToStoredDate(const base::LocalTime& t);

// Days since year 0 with every February 28 days long: only for comparing
// dates and adding days. Months outside 1..12 count as the nearest month.
std::int32_t DayNumber(const StoredDate& date);

struct NetAddress {
  std::int16_t zone = -1;
  std::int16_t net = -1;
  std::int16_t node = -1;
  bool operator==(const NetAddress&) const = default;
};

// Equal, or either side has no address (zone -1).
bool SameAddress(const NetAddress& a, const NetAddress& b);

enum AccessLevel : std::uint8_t {
  kSysop = 0,
  kAsstSysop = 1,
  kFavored = 2,
  kNormal = 3,
  kDisgrace = 4,
  kReadOnly = 5,
  kTwit = 6,
};

// "Sysop" .. "Twit"; an unknown level gives "Unknown".
std::string_view AccessName(std::uint8_t level);

// One colour byte per character of a text: background * 16 + foreground,
// or kKeepColour to go on in the colour in effect.
using ColourString = std::string;
constexpr std::uint8_t kKeepColour = 0xFF;

struct UserRecord {
  std::string name;               // string of 30
  std::string signature;          // string of 30
  ColourString signatureColours;  // string of 30
  StoredDate lastOn;
  std::uint8_t access = kNormal;
  std::uint8_t foreKey = '~';
  std::uint8_t backKey = '|';
  std::uint8_t specialKey = '\\';
  std::uint8_t defaultFore = 14;
  std::uint8_t defaultBack = 0;
  std::uint8_t showDates = 1;
  std::uint8_t showAddress = 1;
  std::int16_t lastRead = 0;
  bool operator==(const UserRecord&) const = default;
};

struct PostHeader {
  std::int16_t author = 0;
  std::uint8_t anonymous = 0;
  StoredDate date;
  NetAddress origin;
  std::int16_t firstLine = 0;
  std::int16_t lastLine = 0;
  bool operator==(const PostHeader&) const = default;
};

struct PostLine {
  std::string text;      // string of 80
  ColourString colours;  // string of 80
  bool operator==(const PostLine&) const = default;
};

struct BbsSignature {
  StoredDate date;
  NetAddress address;
  std::string bbsName;          // string of 30
  ColourString bbsNameColours;  // string of 30
  bool operator==(const BbsSignature&) const = default;
};

struct SystemSettings {
  std::uint8_t reserved = 0;
  std::int16_t maxPosts = 100;
  std::array<std::uint8_t, 5> linesPerLevel = {20, 10, 7, 4, 1};
  std::uint8_t keepPostDays = 0;
  std::uint8_t keepUserDays = 30;
  std::uint8_t showDates = 0;
  std::uint8_t allowAnonymous = 1;
  std::uint8_t showRealNames = 0;
  std::uint8_t echoOn = 0;
  BbsSignature ownSignature;
  StoredDate maintDate;
  bool operator==(const SystemSettings&) const = default;
};

// The settings of a new installation on the given day.
SystemSettings NewSettings(const StoredDate& today);

using DupeEntry = std::uint32_t;

// A running session in Inuse.Dat: 0 on the local console, else its line.
using NodeId = std::uint8_t;

constexpr std::size_t kUserRecordSize = 109;
constexpr std::size_t kPostHeaderSize = 19;
constexpr std::size_t kPostLineSize = 162;
constexpr std::size_t kBbsSignatureSize = 74;
constexpr std::size_t kSystemSettingsSize = 94;
constexpr std::size_t kDupeEntrySize = 4;

void Encode(const UserRecord& r, MutableBytes out);
void Encode(const PostHeader& r, MutableBytes out);
void Encode(const PostLine& r, MutableBytes out);
void Encode(const BbsSignature& r, MutableBytes out);
void Encode(const SystemSettings& r, MutableBytes out);
void Encode(const DupeEntry& r, MutableBytes out);

void Decode(Bytes in, UserRecord& r);
void Decode(Bytes in, PostHeader& r);
void Decode(Bytes in, PostLine& r);
void Decode(Bytes in, BbsSignature& r);
void Decode(Bytes in, SystemSettings& r);
void Decode(Bytes in, DupeEntry& r);

template <class Record>
constexpr std::size_t kRecordSize = 0;
template <>
inline constexpr std::size_t kRecordSize<UserRecord> = kUserRecordSize;
template <>
inline constexpr std::size_t kRecordSize<PostHeader> = kPostHeaderSize;
template <>
inline constexpr std::size_t kRecordSize<PostLine> = kPostLineSize;
template <>
inline constexpr std::size_t kRecordSize<BbsSignature> = kBbsSignatureSize;
template <>
inline constexpr std::size_t kRecordSize<SystemSettings> = kSystemSettingsSize;
template <>
inline constexpr std::size_t kRecordSize<DupeEntry> = kDupeEntrySize;

}  // namespace murivane::store
