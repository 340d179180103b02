// Every program as a new sysop first tries it: --help and --version answer
// on standard output and end with 0, in an empty directory that stays empty
// (no data files, no IBBS.CFG dialogue, no Inuse.Dat entry); options a
// program does not know are ignored with one line on standard error, and
// the program does what it did without them.
#include "base/program_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace murivane {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

struct Program {
  std::string name;
  std::string path;
  bool shortHelp;  // -h means --help
};

const Program kPrograms[] = {
    {"muriv", MURIV_PROGRAM, true},
    {"murlink", MURLINK_PROGRAM, true},
    {"murivscr", MURIVSCR_PROGRAM, false},
    {"muriv-demo", MURIV_DEMO_PROGRAM, true},
};

struct Finished {
  int code = -1;
  std::string output;
  std::string errors;
};

// Runs `path` in `dir` with standard input at its end, collecting what it
// writes on standard output and standard error.
Finished RunProgram(const fs::path& dir, const std::string& path,
                    const std::vector<std::string>& args) {
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  Finished done;
  {
    ChildProcess child({.dir = dir,
                        .program = path,
                        .args = args,
                        .descriptors = {{STDOUT_FILENO, out[1]}},
                        .environment = {}});
    ::close(out[1]);
    done.code = child.Wait();
    done.errors = child.standardError();
  }
  char buffer[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    done.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  return done;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(ProgramInfoTest, HelpAndVersionTouchNothing) {
  for (const Program& program : kPrograms) {
    std::vector<std::vector<std::string>> helpArgs = {{"--help"},
                                                      {"IN", "--help"}};
    if (program.shortHelp) helpArgs.push_back({"-h"});
    for (const std::vector<std::string>& args : helpArgs) {
      testing::TempDir dir;
      Finished help = RunProgram(dir.path(), program.path, args);
      EXPECT_EQ(help.code, 0) << program.name << " " << args.back();
      EXPECT_TRUE(help.output.starts_with("Usage: " + program.name + " "))
          << help.output;
      EXPECT_NE(help.output.find("--version"), std::string::npos);
      EXPECT_NE(help.output.find(program.name + "(1)"), std::string::npos);
      EXPECT_EQ(help.errors, "") << program.name;
      EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{})
          << program.name << " " << args.back();
    }
    testing::TempDir dir;
    Finished version =
        RunProgram(dir.path(), program.path, {"--version", "LOCAL"});
    EXPECT_EQ(version.code, 0) << program.name;
    EXPECT_EQ(version.output, program.name + " (Murivane) " +
                                  std::string(base::ReleaseVersion()) + "\n");
    EXPECT_EQ(version.errors, "") << program.name;
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{}) << program.name;
  }
}

// The warning is the first line on standard error; the exit code is the
// one the same command line had without the unknown option.
TEST(ProgramInfoTest, UnknownOptionsAreIgnoredWithAWarning) {
  struct Case {
    std::string path;
    std::vector<std::string> args;
    int code;
    std::string warning;
    std::string made;  // a file the run still makes
  };
  const Case cases[] = {
      // No drop file in the directory.
      {MURIV_PROGRAM,
       {"-X", "3", "GAP", "/Q"},
       21,
       "muriv: ignoring unknown options -X /Q; see muriv --help\n",
       ""},
      // No IBBS.CFG, and no answers on standard input.
      {MURLINK_PROGRAM,
       {"inn", "OUT"},
       30,
       "murlink: ignoring unknown option inn; see murlink --help\n",
       ""},
      {MURIVSCR_PROGRAM,
       {"-Zap", "-L5", "--verbose"},
       0,
       "murivscr: ignoring unknown options -Zap --verbose; see murivscr "
       "--help\n",
       "MURIV.ANS"},
      {MURIV_DEMO_PROGRAM,
       {"--title", "OPENSCR.DAT", "-q"},
       0,
       "muriv-demo: ignoring unknown option -q; see muriv-demo --help\n",
       "OPENSCR.DAT"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Finished run = RunProgram(dir.path(), c.path, c.args);
    EXPECT_EQ(run.code, c.code) << c.path;
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1), c.warning)
        << run.errors;
    if (!c.made.empty()) {
      EXPECT_TRUE(fs::exists(dir / c.made)) << c.made;
    }
  }
}

}  // namespace
}  // namespace murivane
