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
#include <fstream>
#include <iterator>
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

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bulletins, the web page and the feed are headed by the release that
// --version names.
TEST(ProgramInfoTest, TheExportsNameTheReleaseThatVersionNames) {
  testing::TempDir dir;
  Finished version = RunProgram(dir.path(), MURIVSCR_PROGRAM, {"--version"});
  const std::string said = "murivscr (Murivane) ";
  ASSERT_TRUE(version.output.starts_with(said) &&
              version.output.ends_with("\n"))
      << version.output;
  const std::string title =
      "Murivane V" + version.output.substr(
                         said.size(), version.output.size() - said.size() - 1);
  Finished run =
      RunProgram(dir.path(), MURIVSCR_PROGRAM, {"-Wwall.html", "-Jwall.json"});
  ASSERT_EQ(run.code, 0) << run.errors;
  EXPECT_TRUE(FileText(dir / "MURIV.ASC").starts_with(title + "\r\n"))
      << FileText(dir / "MURIV.ASC");
  EXPECT_NE(FileText(dir / "MURIV.ANS").find("\x1B[H" + title + "\r\n"),
            std::string::npos);
  EXPECT_NE(FileText(dir / "wall.html").find("<title>" + title + "</title>"),
            std::string::npos);
  EXPECT_NE(FileText(dir / "wall.html").find(">" + title + "\n"),
            std::string::npos);
  EXPECT_TRUE(
      FileText(dir / "wall.json").starts_with("{\"title\":\"" + title + "\""))
      << FileText(dir / "wall.json");
}

// An option of murivscr without its value, or with one it cannot use, is
// a usage error told on standard error (exit 1), before anything in the
// directory is looked at or made.
TEST(ProgramInfoTest, MurivscrTellsAnOptionWithoutAUsableValue) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;  // the start of standard error's first line
  };
  const Case cases[] = {
      {{"-A"}, "murivscr: -A needs a name right after the letter"},
      {{"-L5", "-t"}, "murivscr: -t needs a name"},
      {{"-H"}, "murivscr: -H needs a name"},
      {{"-f"}, "murivscr: -f needs a name"},
      {{"-W"}, "murivscr: -W needs a name"},
      {{"-Jpub/"}, "murivscr: -Jpub/ names a folder"},
      {{"-S.."}, "murivscr: -S.. names a folder"},
      {{"-L"}, "murivscr: -L needs a number of posts from 1 up"},
      {{"-L0"}, "murivscr: -L0: -L takes a number of posts from 1 up"},
      {{"-Lx", "-A"}, "murivscr: -Lx: -L takes a number"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    Finished run = RunProgram(dir.path(), MURIVSCR_PROGRAM, c.args);
    EXPECT_EQ(run.code, 1) << c.args.front() << ": " << run.errors;
    EXPECT_TRUE(run.errors.starts_with(c.problem)) << run.errors;
    EXPECT_NE(run.errors.find("\nUsage: murivscr [-Aname]"), std::string::npos)
        << run.errors;
    EXPECT_TRUE(run.errors.ends_with("See murivscr --help.\n")) << run.errors;
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{})
        << c.args.front();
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
