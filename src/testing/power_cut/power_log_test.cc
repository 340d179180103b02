#include "testing/power_cut/power_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace murivane::testing::power_cut {
namespace {

TEST(PowerLog, ReadsEscapedTextBytesAndNumbers) {
  auto records = ParsePowerLog(
      "write pid=7 call=pwrite path=/r/a%20b%25 dev=3 ino=-1 fd=4 off=10 "
      "data=00ff0a sync=1\n"
      "output pid=7 call=write fd=1 off=-1 data=\n");
  ASSERT_EQ(records.size(), 2u);
  const PowerRecord& w = records[0];
  EXPECT_EQ(w.op, "write");
  EXPECT_EQ(w.call, "pwrite");
  EXPECT_EQ(w.pid, 7);
  EXPECT_EQ(w.path, "/r/a b%");
  EXPECT_TRUE(w.identified);
  EXPECT_EQ(w.device, 3u);
  EXPECT_EQ(w.offset, 10);
  EXPECT_EQ(w.data, std::string("\x00\xff\n", 3));
  EXPECT_TRUE(w.sync);
  EXPECT_EQ(w.line, 1u);
  EXPECT_FALSE(records[1].identified);
  EXPECT_EQ(records[1].data, "");
  EXPECT_EQ(records[1].line, 2u);
}

TEST(PowerLog, RefusesWhatIsMalformed) {
  for (const char* text : {
           "write pid=1 data=abc\n",    // odd hex
           "write pid=1 data=zz\n",     // not hex
           "write pid=x\n",             // not a number
           "write pid=1 colour=red\n",  // unknown key
           "write pid=1 path\n",        // no value
           "write pid=1 path=%4\n",     // cut-off escape
           "write pid=1",               // no end of line: a cut-off record
       }) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParsePowerLog(text), std::runtime_error);
  }
}

}  // namespace
}  // namespace murivane::testing::power_cut
