#include "demo_command.h"

#include <gtest/gtest.h>

namespace murivane::tools {
namespace {

TEST(DemoCommandTest, WallSetupTitleOrUsageError) {
  using Kind = DemoCommand::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string path;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {{"/tmp/wall"}, Kind::kWall, "/tmp/wall", {}},
      {{"--title", "OPENSCR.DAT"}, Kind::kTitle, "OPENSCR.DAT", {}},
      // The title's file is whatever follows, even a name with a dash.
      {{"--title", "-odd"}, Kind::kTitle, "-odd", {}},
      {{"-x", "wall", "--fast"}, Kind::kWall, "wall", {"-x", "--fast"}},
      {{"--title", "T", "-q"}, Kind::kTitle, "T", {"-q"}},
      {{}, Kind::kUsageError, "", {}},
      {{"-x"}, Kind::kUsageError, "", {"-x"}},
      {{"a", "b"}, Kind::kUsageError, "", {}},
      {{"--title"}, Kind::kUsageError, "", {}},
      {{"--title", "T", "wall"}, Kind::kUsageError, "", {}},
      {{"-"}, Kind::kWall, "-", {}},
      {{"--setup", "/bbs/doors/murivane"},
       Kind::kSetup,
       "/bbs/doors/murivane",
       {}},
      {{"-q", "--setup", "door"}, Kind::kSetup, "door", {"-q"}},
      {{"--setup"}, Kind::kUsageError, "", {}},
      {{"--setup", "a", "b"}, Kind::kUsageError, "", {}},
      {{"--setup", "a", "--title", "T"}, Kind::kUsageError, "", {}},
      {{"--setup", "a", "--setup", "b"}, Kind::kUsageError, "", {}},
  };
  for (const Case& c : cases) {
    DemoCommand got = ParseDemoCommand(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(got.kind, c.kind) << shown;
    if (c.kind != Kind::kUsageError) {
      EXPECT_EQ(got.path, c.path) << shown;
    }
    EXPECT_EQ(got.ignored, c.ignored) << shown;
  }
}

}  // namespace
}  // namespace murivane::tools
