#include "base/program_info.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace murivane::base {
namespace {

TEST(InfoRequest, FoundAnywhereFirstOneWins) {
  struct Case {
    std::vector<std::string> args;
    bool shortHelp;
    InfoRequest want;
  };
  const Case cases[] = {
      {{}, true, InfoRequest::kNone},
      {{"--help"}, false, InfoRequest::kHelp},
      {{"-L20", "--help"}, false, InfoRequest::kHelp},
      {{"--version"}, true, InfoRequest::kVersion},
      {{"--version", "--help"}, true, InfoRequest::kVersion},
      {{"--help", "--version"}, true, InfoRequest::kHelp},
      {{"-h"}, true, InfoRequest::kHelp},
      // A program whose -h is an option of its own keeps it.
      {{"-h"}, false, InfoRequest::kNone},
      // Only the exact spellings: DOS-era options and words stay the
      // program's own.
      {{"-H"}, true, InfoRequest::kNone},
      {{"--HELP"}, true, InfoRequest::kNone},
      {{"-help"}, true, InfoRequest::kNone},
      {{"--hel"}, true, InfoRequest::kNone},
      {{"/?"}, true, InfoRequest::kNone},
      {{"-V"}, true, InfoRequest::kNone},
      {{"3", "GAP", "/bbs/node3"}, true, InfoRequest::kNone},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(FindInfoRequest(c.args, c.shortHelp), c.want)
        << shown << c.shortHelp;
  }
}

TEST(InfoRequest, AnswersOnTheStreamWithExitCode) {
  const ProgramInfo program{"murtest", "Usage: murtest X\n", true};
  std::ostringstream help;
  const std::vector<std::string> helpArgs = {"IN", "-h"};
  EXPECT_EQ(AnswerInfoRequest(program, helpArgs, help), 0);
  EXPECT_EQ(help.str(), "Usage: murtest X\n");

  std::ostringstream version;
  const std::vector<std::string> versionArgs = {"--version"};
  EXPECT_EQ(AnswerInfoRequest(program, versionArgs, version), 0);
  EXPECT_EQ(version.str(),
            "murtest (Murivane) " + std::string(ReleaseVersion()) + "\n");
  EXPECT_TRUE(std::regex_match(std::string(ReleaseVersion()),
                               std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << ReleaseVersion();

  std::ostringstream nothing;
  const std::vector<std::string> work = {"IN", "OUT"};
  EXPECT_EQ(AnswerInfoRequest(program, work, nothing), std::nullopt);
  EXPECT_EQ(nothing.str(), "");

  // Standard output closed: the usage did not arrive.
  std::ostringstream closed;
  closed.setstate(std::ios::badbit);
  EXPECT_EQ(AnswerInfoRequest(program, helpArgs, closed), 1);
}

TEST(IgnoredArguments, OneLinePointingAtHelp) {
  struct Case {
    std::vector<std::string> ignored;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{"-X"}, "muriv: ignoring unknown option -X; see muriv --help\n"},
      {{"-X", "/Q"},
       "muriv: ignoring unknown options -X /Q; see muriv --help\n"},
      // An escape sequence or a line end from a BBS's command line does
      // not reach the log as one.
      {{"-\x1B[2J", "-a\nb"},
       "muriv: ignoring unknown options - [2J -a b; see muriv --help\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IgnoredArgumentsWarning("muriv", c.ignored), c.want);
}

}  // namespace
}  // namespace murivane::base
