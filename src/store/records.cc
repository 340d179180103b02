#include "store/records.h"

#include <algorithm>

#include "base/pstring.h"

namespace murivane::store {

using base::GetI16;
using base::GetPString;
using base::GetU16;
using base::PutI16;
using base::PutPString;
using base::PutU16;

namespace {

constexpr std::size_t kDateSize = 6;
constexpr std::size_t kAddressSize = 6;
constexpr std::size_t kName = 30;
constexpr std::size_t kLine = 80;

// UserRecord offsets.
constexpr std::size_t kUName = 0, kUSignature = 31, kUColours = 62,
                      kULastOn = 93, kUAccess = 99, kUForeKey = 100,
                      kUBackKey = 101, kUSpecialKey = 102, kUDefaultFore = 103,
                      kUDefaultBack = 104, kUShowDates = 105,
                      kUShowAddress = 106, kULastRead = 107;
static_assert(kULastRead + 2 == kUserRecordSize);

// PostHeader offsets.
constexpr std::size_t kPAuthor = 0, kPAnonymous = 2, kPDate = 3, kPOrigin = 9,
                      kPFirst = 15, kPLast = 17;
static_assert(kPLast + 2 == kPostHeaderSize);

// PostLine offsets.
constexpr std::size_t kLText = 0, kLColours = 81;
static_assert(kLColours + kLine + 1 == kPostLineSize);

// BbsSignature offsets.
constexpr std::size_t kSDate = 0, kSAddress = 6, kSName = 12, kSColours = 43;
static_assert(kSColours + kName + 1 == kBbsSignatureSize);

// SystemSettings offsets.
constexpr std::size_t kReserved = 0, kMaxPosts = 1, kLinesPerLevel = 3,
                      kKeepPostDays = 8, kKeepUserDays = 9, kShowDates = 10,
                      kAllowAnonymous = 11, kShowRealNames = 12, kEchoOn = 13,
                      kOwnSignature = 14, kMaintDate = 88;
static_assert(kOwnSignature + kBbsSignatureSize == kMaintDate);
static_assert(kMaintDate + kDateSize == kSystemSettingsSize);

StoredDate GetDate(Bytes b, std::size_t at) {
  return {GetU16(b, at), GetU16(b, at + 2), GetU16(b, at + 4)};
}

void PutDate(MutableBytes b, std::size_t at, const StoredDate& d) {
  PutU16(b, at, d.year);
  PutU16(b, at + 2, d.month);
  PutU16(b, at + 4, d.day);
}

NetAddress GetAddress(Bytes b, std::size_t at) {
  return {GetI16(b, at), GetI16(b, at + 2), GetI16(b, at + 4)};
}

void PutAddress(MutableBytes b, std::size_t at, const NetAddress& a) {
  PutI16(b, at, a.zone);
  PutI16(b, at + 2, a.net);
  PutI16(b, at + 4, a.node);
}

static_assert(kDateSize == 6 && kAddressSize == 6);

}  // namespace

StoredDate ToStoredDate(const base::LocalTime& t) {
  return {static_cast<std::uint16_t>(t.year),
          static_cast<std::uint16_t>(t.month),
          static_cast<std::uint16_t>(t.day)};
}

StoredDate Today(base::Clock& clock) { return ToStoredDate(clock.Now()); }

std::int32_t DayNumber(const StoredDate& date) {
  static constexpr int kDaysBefore[12] = {0,   31,  59,  90,  120, 151,
                                          181, 212, 243, 273, 304, 334};
  int month = std::clamp<int>(date.month, 1, 12);
  return static_cast<std::int32_t>(date.year) * 365 + kDaysBefore[month - 1] +
         date.day;
}

bool SameAddress(const NetAddress& a, const NetAddress& b) {
  return a.zone == -1 || b.zone == -1 || a == b;
}

std::string_view AccessName(std::uint8_t level) {
  static constexpr std::string_view kNames[] = {
      "Sysop",    "Asst-Sysop", "Favored", "Normal",
      "Disgrace", "Read Only",  "Twit"};
  return level < std::size(kNames) ? kNames[level] : "Unknown";
}

SystemSettings NewSettings(const StoredDate& today) {
  SystemSettings s;
  s.ownSignature.date = today;
  s.ownSignature.address = NetAddress{};
  s.ownSignature.bbsName = "None";
  s.ownSignature.bbsNameColours = "\x03\xFF\xFF\xFF";
  s.maintDate = today;
  return s;
}

void Encode(const UserRecord& r, MutableBytes out) {
  PutPString(out, kUName, kName, r.name);
  PutPString(out, kUSignature, kName, r.signature);
  PutPString(out, kUColours, kName, r.signatureColours);
  PutDate(out, kULastOn, r.lastOn);
  out[kUAccess] = r.access;
  out[kUForeKey] = r.foreKey;
  out[kUBackKey] = r.backKey;
  out[kUSpecialKey] = r.specialKey;
  out[kUDefaultFore] = r.defaultFore;
  out[kUDefaultBack] = r.defaultBack;
  out[kUShowDates] = r.showDates;
  out[kUShowAddress] = r.showAddress;
  PutI16(out, kULastRead, r.lastRead);
}

void Decode(Bytes in, UserRecord& r) {
  r.name = GetPString(in, kUName, kName);
  r.signature = GetPString(in, kUSignature, kName);
  r.signatureColours = GetPString(in, kUColours, kName);
  r.lastOn = GetDate(in, kULastOn);
  r.access = in[kUAccess];
  r.foreKey = in[kUForeKey];
  r.backKey = in[kUBackKey];
  r.specialKey = in[kUSpecialKey];
  r.defaultFore = in[kUDefaultFore];
  r.defaultBack = in[kUDefaultBack];
  r.showDates = in[kUShowDates];
  r.showAddress = in[kUShowAddress];
  r.lastRead = GetI16(in, kULastRead);
}

void Encode(const PostHeader& r, MutableBytes out) {
  PutI16(out, kPAuthor, r.author);
  out[kPAnonymous] = r.anonymous;
  PutDate(out, kPDate, r.date);
  PutAddress(out, kPOrigin, r.origin);
  PutI16(out, kPFirst, r.firstLine);
  PutI16(out, kPLast, r.lastLine);
}

void Decode(Bytes in, PostHeader& r) {
  r.author = GetI16(in, kPAuthor);
  r.anonymous = in[kPAnonymous];
  r.date = GetDate(in, kPDate);
  r.origin = GetAddress(in, kPOrigin);
  r.firstLine = GetI16(in, kPFirst);
  r.lastLine = GetI16(in, kPLast);
}

void Encode(const PostLine& r, MutableBytes out) {
  PutPString(out, kLText, kLine, r.text);
  PutPString(out, kLColours, kLine, r.colours);
}

void Decode(Bytes in, PostLine& r) {
  base::AssignPString(r.text, in, kLText, kLine);
  base::AssignPString(r.colours, in, kLColours, kLine);
}

void Encode(const BbsSignature& r, MutableBytes out) {
  PutDate(out, kSDate, r.date);
  PutAddress(out, kSAddress, r.address);
  PutPString(out, kSName, kName, r.bbsName);
  PutPString(out, kSColours, kName, r.bbsNameColours);
}

void Decode(Bytes in, BbsSignature& r) {
  r.date = GetDate(in, kSDate);
  r.address = GetAddress(in, kSAddress);
  r.bbsName = GetPString(in, kSName, kName);
  r.bbsNameColours = GetPString(in, kSColours, kName);
}

void Encode(const SystemSettings& r, MutableBytes out) {
  out[kReserved] = r.reserved;
  PutI16(out, kMaxPosts, r.maxPosts);
  std::copy(r.linesPerLevel.begin(), r.linesPerLevel.end(),
            out.begin() + kLinesPerLevel);
  out[kKeepPostDays] = r.keepPostDays;
  out[kKeepUserDays] = r.keepUserDays;
  out[kShowDates] = r.showDates;
  out[kAllowAnonymous] = r.allowAnonymous;
  out[kShowRealNames] = r.showRealNames;
  out[kEchoOn] = r.echoOn;
  Encode(r.ownSignature, out.subspan(kOwnSignature, kBbsSignatureSize));
  PutDate(out, kMaintDate, r.maintDate);
}

void Decode(Bytes in, SystemSettings& r) {
  r.reserved = in[kReserved];
  r.maxPosts = GetI16(in, kMaxPosts);
  std::copy_n(in.begin() + kLinesPerLevel, 5, r.linesPerLevel.begin());
  r.keepPostDays = in[kKeepPostDays];
  r.keepUserDays = in[kKeepUserDays];
  r.showDates = in[kShowDates];
  r.allowAnonymous = in[kAllowAnonymous];
  r.showRealNames = in[kShowRealNames];
  r.echoOn = in[kEchoOn];
  Decode(in.subspan(kOwnSignature, kBbsSignatureSize), r.ownSignature);
  r.maintDate = GetDate(in, kMaintDate);
}

void Encode(const DupeEntry& r, MutableBytes out) { base::PutU32(out, 0, r); }

void Decode(Bytes in, DupeEntry& r) { r = base::GetU32(in, 0); }

}  // namespace murivane::store
