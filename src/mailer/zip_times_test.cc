#include "mailer/zip_times.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/le_codec.h"

namespace murivane::mailer {
namespace {

// Local time is UTC in these tests: each runs in a process of its own.
class ZipTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

std::uint32_t Dos(unsigned year, unsigned month, unsigned day, unsigned hour,
                  unsigned minute, unsigned second) {
  return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
         minute << 5 | second / 2;
}

TEST_F(ZipTimesTest, DosDateAndTimeOfATime) {
  struct Case {
    std::int64_t time;
    std::uint32_t dos;
  };
  const Case cases[] = {
      {315532800, Dos(1980, 1, 1, 0, 0, 0)},
      {1709675130, Dos(2024, 3, 5, 21, 45, 30)},
      {1709675131, Dos(2024, 3, 5, 21, 45, 30)},  // to two seconds
      // The last second of a 32-bit time_t, and past it.
      {2147483647, Dos(2038, 1, 19, 3, 14, 6)},
      {2147483648, Dos(2038, 1, 19, 3, 14, 8)},
      {2214596670, Dos(2040, 3, 5, 21, 44, 30)},
      {4354819199, Dos(2107, 12, 31, 23, 59, 58)},
      // Outside what the fields hold: the first and the last moment.
      {315532799, 0x00210000u},
      {0, 0x00210000u},
      {-1, 0x00210000u},
      {4354819200, 0xFF9FBF7Du},
      {INT64_MAX, 0xFF9FBF7Du},
  };
  for (const Case& c : cases) EXPECT_EQ(DosDateTime(c.time), c.dos) << c.time;
}

// A ZIP archive of `names` as a writer lays it out (local headers with
// their data, the central directory, its end), with where the headers are.
struct Laid {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> local, central;
};

Laid Archive(const std::vector<std::string>& names) {
  Laid zip;
  std::vector<std::uint8_t>& b = zip.bytes;
  auto put16 = [&](std::uint16_t v) {
    b.resize(b.size() + 2);
    base::PutU16(b, b.size() - 2, v);
  };
  auto put32 = [&](std::uint32_t v) {
    b.resize(b.size() + 4);
    base::PutU32(b, b.size() - 4, v);
  };
  for (const std::string& name : names) {
    zip.local.push_back(b.size());
    put32(0x04034B50);
    for (int i = 0; i < 11; ++i) put16(0x1111);  // version .. sizes
    put16(static_cast<std::uint16_t>(name.size()));
    put16(0);
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), {'d', 'a', 't', 'a'});
  }
  const auto directory = static_cast<std::uint32_t>(b.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    zip.central.push_back(b.size());
    put32(0x02014B50);
    for (int k = 0; k < 12; ++k) put16(0x2222);  // version made .. sizes
    put16(static_cast<std::uint16_t>(names[i].size()));
    put16(4);  // extra field
    put16(0);  // comment
    put16(0);
    put16(0);
    put32(0);
    put32(static_cast<std::uint32_t>(zip.local[i]));
    b.insert(b.end(), names[i].begin(), names[i].end());
    b.insert(b.end(), {'U', 'T', 0, 0});
  }
  const auto size = static_cast<std::uint32_t>(b.size()) - directory;
  put32(0x06054B50);
  put16(0);
  put16(0);
  put16(static_cast<std::uint16_t>(names.size()));
  put16(static_cast<std::uint16_t>(names.size()));
  put32(size);
  put32(directory);
  put16(0);
  return zip;
}

std::uint32_t DateTimeAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(base::GetU16(b, at + 2)) << 16 |
         base::GetU16(b, at);
}

TEST_F(ZipTimesTest, StampsBothHeadersOfEveryEntryAndNothingElse) {
  Laid zip = Archive({"MSGTXT.DAT", "Msgs.dat", "X"});
  std::vector<std::uint8_t> expected = zip.bytes;
  const std::uint32_t times[] = {0x58A1B2C3, 0x00210000, 0xFF9FBF7D};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto time = static_cast<std::uint16_t>(times[i] & 0xFFFF);
    const auto date = static_cast<std::uint16_t>(times[i] >> 16);
    base::PutU16(expected, zip.local[i] + 10, time);
    base::PutU16(expected, zip.local[i] + 12, date);
    base::PutU16(expected, zip.central[i] + 12, time);
    base::PutU16(expected, zip.central[i] + 14, date);
  }
  ASSERT_TRUE(StampEntryTimes(zip.bytes, times));
  EXPECT_EQ(zip.bytes, expected);
  EXPECT_EQ(DateTimeAt(zip.bytes, zip.local[0] + 10), 0x58A1B2C3u);
  EXPECT_EQ(DateTimeAt(zip.bytes, zip.central[2] + 12), 0xFF9FBF7Du);
}

// What is not the archive it should be is left as it is.
TEST_F(ZipTimesTest, RefusesWhatIsNotTheArchive) {
  const Laid two = Archive({"A", "B"});
  const std::uint32_t one[] = {1}, both[] = {1, 2}, three[] = {1, 2, 3};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::span<const std::uint32_t> times;
  };
  std::vector<std::uint8_t> badLocal = two.bytes;
  badLocal[two.local[1]] = 'X';
  std::vector<std::uint8_t> badCentral = two.bytes;
  badCentral[two.central[1] + 1] = 'X';
  std::vector<std::uint8_t> farLocal = two.bytes;
  base::PutU32(farLocal, two.central[0] + 42, 0x7FFFFFF0);
  std::vector<std::uint8_t> farDirectory = two.bytes;
  base::PutU32(farDirectory, farDirectory.size() - 6, 0x7FFFFFF0);
  std::vector<std::uint8_t> longName = two.bytes;
  base::PutU16(longName, two.central[1] + 28, 0xFFFF);
  std::vector<std::uint8_t> trailing = two.bytes;
  trailing.push_back(0);
  const Case cases[] = {
      {"empty", {}, both},
      {"no archive", std::vector<std::uint8_t>(100, 'P'), both},
      {"fewer times", two.bytes, one},
      {"more times", two.bytes, three},
      {"a broken local header", badLocal, both},
      {"a broken central header", badCentral, both},
      {"a local header beyond the directory", farLocal, both},
      {"a directory beyond the end", farDirectory, both},
      {"a name running into the end", longName, both},
      {"bytes behind the end", trailing, both},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.bytes;
    EXPECT_FALSE(StampEntryTimes(bytes, c.times)) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

// What StampEntryTimes wrote reads back, name by name, and a time read
// back gives the same date and time again.
TEST_F(ZipTimesTest, ReadsBackTheNamesAndTimes) {
  Laid zip = Archive({"MSGTXT.DAT", "Msgs.dat"});
  const std::uint32_t times[] = {0x58A1B2C3, DosDateTime(2'214'416'730)};
  ASSERT_TRUE(StampEntryTimes(zip.bytes, times));
  const auto read = ReadEntryTimes(zip.bytes);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].name, "MSGTXT.DAT");
  EXPECT_EQ((*read)[0].dateTime, 0x58A1B2C3u);
  EXPECT_EQ((*read)[1].name, "Msgs.dat");
  EXPECT_EQ(DosDateTime(UnixTimeOfDos((*read)[1].dateTime)), times[1]);
  EXPECT_EQ(UnixTimeOfDos(times[1]), 2'214'416'730);
  zip.bytes.pop_back();
  EXPECT_FALSE(ReadEntryTimes(zip.bytes).has_value());
}

}  // namespace
}  // namespace murivane::mailer
