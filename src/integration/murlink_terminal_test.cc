// The mail handler run by a sysop at a terminal: the set-up dialogue reads
// single keys for its questions and echoes what is typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/pty_process.h"
#include "testing/temp_dir.h"

namespace murivane {
namespace {

TEST(MurlinkTerminal, SetUpDialogueWithSingleKeys) {
  testing::TempDir dir;
  testing::PtyProcess t(dir.path(), MURLINK_PROGRAM, {});
  ASSERT_TRUE(t.Expect("Enter your BBS's name")) << t.seen();
  t.Send("Quiet Q\x7FPlace\r");  // a Backspace on the way
  ASSERT_TRUE(t.Expect("Enter your net address")) << t.seen();
  t.Send("1:2/3\r");
  ASSERT_TRUE(t.Expect("netmail path")) << t.seen();
  t.Send("nm\r");  // not a whole path: asked again
  ASSERT_TRUE(t.Expect("A FULL path starts with /.")) << t.seen();
  ASSERT_TRUE(t.Expect("netmail path")) << t.seen();
  t.Send((dir / "nm").string() + "\r");
  ASSERT_TRUE(t.Expect("[Y/n]: ")) << t.seen();
  t.Send("y");  // no Enter: a single key answers
  ASSERT_TRUE(t.Expect("Yes")) << t.seen();
  ASSERT_TRUE(t.Expect("incoming files path")) << t.seen();
  t.Send((dir / "in").string() + "\r");
  ASSERT_TRUE(t.Expect("[Y/n]: ")) << t.seen();
  t.Send("y");
  ASSERT_TRUE(t.Expect("Yes")) << t.seen();
  t.Send("\r");  // the default packet extension
  t.Send("binkd\r");
  EXPECT_EQ(t.Wait(), 1) << t.seen();  // no IN or OUT: the usage block
  EXPECT_NE(t.seen().find("Quiet Q\b \bPlace\r\n"),
            std::string::npos);  // echoed
  auto cfg = testing::ReadBytes(dir / "IBBS.CFG");
  std::string text(cfg.begin(), cfg.end());
  EXPECT_EQ(text.rfind("Quiet Place", 0), 0u) << text;
  EXPECT_NE(text.find("BINKD"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "nm"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "in"));
}

}  // namespace
}  // namespace murivane
