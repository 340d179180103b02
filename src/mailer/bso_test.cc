#include "mailer/bso.h"

#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

TEST(BsoTest, FlowFileNames) {
  struct Case {
    FidoAddress to;
    Flavour flavour;
    const char* path;
  };
  const Case cases[] = {
      {{1, 234, 56, 0}, Flavour::kNormal, "/o/outb/00ea0038.flo"},
      {{1, 234, 56, 0}, Flavour::kCrash, "/o/outb/00ea0038.clo"},
      {{1, 234, 56, 0}, Flavour::kHold, "/o/outb/00ea0038.hlo"},
      {{2, 250, 10, 0}, Flavour::kNormal, "/o/outb.002/00fa000a.flo"},
      {{1, 250, 10, 3}, Flavour::kNormal, "/o/outb/00fa000a.pnt/00000003.flo"},
      {{4095, 32767, 32767, 32767},
       Flavour::kHold,
       "/o/outb.fff/7fff7fff.pnt/00007fff.hlo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlowFilePath("/o/outb/", c.to, 1, c.flavour), c.path);
    EXPECT_EQ(FlowFilePath("/o/outb", c.to, 1, c.flavour), c.path);
  }
  EXPECT_EQ(FlavourOf(true, true), Flavour::kHold);
  EXPECT_EQ(BusyFlagPath("/o/outb/00ea0038.clo"), "/o/outb/00ea0038.bsy");
}

TEST(BsoTest, PacketsAreAppendedUnderTheBusyFlag) {
  testing::TempDir dir;
  base::ManualClock clock(kMailerNow);
  fs::path flow = dir / "outb.002/00fa000a.pnt/00000003.flo";
  ASSERT_EQ(QueueInFlowFile(flow, "/w/Outfiles/MR1.MRV", clock),
            QueueResult::kQueued);
  // A flow file whose last line lacks its end gets one.
  std::string text = "^/w/Outfiles/MR1.MRV\n#/other/file";
  testing::WriteText(flow, text);
  ASSERT_EQ(QueueInFlowFile(flow, "/w/Outfiles/MR2.MRV", clock),
            QueueResult::kQueued);
  std::string got;
  for (std::uint8_t b : testing::ReadBytes(flow)) got += char(b);
  EXPECT_EQ(got, text + "\n^/w/Outfiles/MR2.MRV\n");
  EXPECT_FALSE(fs::exists(BusyFlagPath(flow)));
  EXPECT_EQ(clock.pauses(), 0);

  // The mailer holds the node: 20 tries, then the destination is left out
  // and the mailer's flag stays.
  testing::WriteText(BusyFlagPath(flow), "123");
  EXPECT_EQ(QueueInFlowFile(flow, "/w/Outfiles/MR3.MRV", clock),
            QueueResult::kBusy);
  EXPECT_EQ(clock.pauses(), 19);
  EXPECT_TRUE(fs::exists(BusyFlagPath(flow)));
  got.clear();
  for (std::uint8_t b : testing::ReadBytes(flow)) got += char(b);
  EXPECT_EQ(got, text + "\n^/w/Outfiles/MR2.MRV\n");
}

}  // namespace
}  // namespace murivane::mailer
