#include "doorkit/kit_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "base/testing/manual_clock.h"

namespace murivane::doorkit {
namespace {

// Input from a pipe, as when cron or a mailer event feeds murlink: keys are
// the first characters of lines, and the end of input ends every wait.
class PipedConsoleTest : public ::testing::Test {
 protected:
  void Feed(std::string_view text) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    in_ = fds[0];
    console_.emplace(clock_, in_, out_, /*terminal=*/false);
  }
  void TearDown() override {
    console_.reset();
    if (in_ >= 0) ::close(in_);
  }

  base::ManualClock clock_{base::LocalTime{2024, 5, 1, 12 * 3600, 0}};
  std::ostringstream out_;
  int in_ = -1;
  std::optional<KitConsole> console_;
};

TEST_F(PipedConsoleTest, KeysAreFirstCharactersOfLinesAndLinesComeWhole) {
  Feed("yes\n\nname of the BBS\nx\b\n");
  EXPECT_EQ(console_->GetKeyFrom("YN"), 'Y');
  EXPECT_EQ(console_->GetKeyFrom("\r"), '\r');  // an empty line is Enter
  EXPECT_EQ(console_->ReadLine(), "name of the BBS");
  EXPECT_EQ(console_->ReadLine(), "");  // Backspace took the x back
  EXPECT_EQ(console_->ReadLine(), std::nullopt);
  EXPECT_EQ(console_->GetKeyFrom("YN"), std::nullopt);
  EXPECT_EQ(out_.str(), "");  // nothing echoed to a log
}

TEST_F(PipedConsoleTest, ALogGetsUtf8LinesWithoutSequencesOrBeeps) {
  Feed("");
  console_->SetColours(12, 0);
  console_->ClearScreen();
  console_->Beep();
  console_->ShowLine("\xFE \xC4\xC4 done");
  EXPECT_EQ(out_.str(), "\u25A0 \u2500\u2500 done\n");
}

}  // namespace
}  // namespace murivane::doorkit
