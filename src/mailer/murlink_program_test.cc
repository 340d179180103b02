// murlink as a mailer's event or cron runs it, its output in a log: every
// failure is a line on standard error and a non-zero exit code, and a
// command that fails does not keep the next one from running.
#include <gtest/gtest.h>

#include "mailer/config_setup.h"
#include "mailer/inbound.h"
#include "mailer/testing/mailer_fixture.h"
#include "testing/child_process.h"

namespace murivane::mailer {
namespace {

class MurlinkProgramTest : public MailerFixture {
 protected:
  Wall wall;

  void SetUp() override {
    wall.WriteConfig("1:234/56", "BINKLEY", {"1:234/57"});
    Load(wall);
  }

  struct Ended {
    int code = -1;
    std::string errors;
  };
  Ended Run(const std::vector<std::string>& words) {
    testing::ChildProcess murlink({.dir = wall.home(),
                                   .program = MURLINK_PATH,
                                   .args = words,
                                   .descriptors = {},
                                   .environment = {}});
    Ended ended;
    ended.code = murlink.Wait(60);
    ended.errors = murlink.standardError();
    return ended;
  }

  std::size_t MessagesWritten() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(wall.netmail()))
      n += e.path().extension() == ".MSG";
    return n;
  }
};

TEST_F(MurlinkProgramTest, EveryFailureIsOnStandardErrorWithItsExitCode) {
  Ended none = Run({});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.errors.find("murlink: "), std::string::npos);

  // A packet that cannot be unpacked fails IN, and OUT still runs after it,
  // failing in turn: both are told, the first one's code ends the run, and
  // the packet and the queue stay.
  Queue(wall, Author("Ann"), 1, Text({"waits for a route"}));
  fs::remove(wall / "ROUTE.CFG");
  testing::WriteText(wall.inbound() / "MR000001.MRV", "not an archive");
  Ended both = Run({"IN", "OUT"});
  EXPECT_EQ(both.code, kExitPacketKept);
  EXPECT_NE(both.errors.find("MR000001.MRV cannot be unpacked"),
            std::string::npos)
      << both.errors;
  EXPECT_NE(both.errors.find("murlink: ROUTE.CFG Does NOT exist!"),
            std::string::npos)
      << both.errors;
  EXPECT_TRUE(fs::exists(wall.inbound() / "MR000001.MRV"));
  EXPECT_TRUE(fs::exists(wall / "Outfiles/DUPE.DAT"));
  EXPECT_EQ(MessagesWritten(), 0u);

  fs::remove(wall.inbound() / "MR000001.MRV");
  wall.WriteConfig("1:234/56", "BINKLEY", {"1:234/57"});
  Ended clean = Run({"IN", "OUT"});
  EXPECT_EQ(clean.code, 0) << clean.errors;
  EXPECT_EQ(clean.errors, "");
  EXPECT_EQ(MessagesWritten(), 1u);
  EXPECT_FALSE(fs::exists(wall / "Outfiles/DUPE.DAT"));
}

}  // namespace
}  // namespace murivane::mailer
