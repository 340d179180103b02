#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text_file.h"
#include "mailer/handler_config.h"
#include "mailer/murlink.h"
#include "mailer/route_config.h"
#include "mailer/testing/mailer_fixture.h"
#include "testing/program_launch.h"

namespace murivane::mailer {
namespace {

TEST(HandlerConfigTest, HandEditedFileIsReadLineByLine) {
  HandlerConfig c = ParseHandlerConfig(
      "Quorvale BBS\r\n1:234/56\r\n/var/spool/netmail\r\n/var/in/\r\nabcd\r\n"
      "x-dbridge 1.5\r\n\r\nLine 1: ignored\r\n");
  EXPECT_EQ(c.systemName, "Quorvale BBS");
  EXPECT_EQ(c.ownAddress, "1:234/56");
  EXPECT_EQ(c.netmailPath, "/var/spool/netmail/");  // used with a separator
  EXPECT_EQ(c.inboundPath, "/var/in/");
  EXPECT_EQ(c.packetExtension, "abc");  // first three, case kept
  EXPECT_EQ(c.mailer, MailerKind::kDBridge);

  // Fewer lines give empty values; an empty extension the default.
  HandlerConfig shortFile = ParseHandlerConfig("Name\n1:2/3\n");
  EXPECT_EQ(shortFile.netmailPath, "");
  EXPECT_EQ(shortFile.packetExtension, "MRV");
  EXPECT_EQ(shortFile.mailer, MailerKind::kBinkley);
}

TEST(HandlerConfigTest, MailerKindsOfFileAndDialogue) {
  struct Case {
    const char* text;
    MailerKind fromFile;
    std::optional<MailerKind> fromDialogue;
  };
  const Case cases[] = {
      {"my binkley", MailerKind::kBinkley, std::nullopt},
      {"FD", MailerKind::kBinkley, std::nullopt},
      {"x-dbridge", MailerKind::kDBridge, std::nullopt},
      {"frontdoor 2.12", MailerKind::kFrontDoor, MailerKind::kFrontDoor},
      {"binkleyterm", MailerKind::kBinkley, MailerKind::kBinkley},
      {"DBRIDGE", MailerKind::kDBridge, MailerKind::kDBridge},
      {"binkd", MailerKind::kBinkd, MailerKind::kBinkd},
      {"linux binkd 1.1", MailerKind::kBinkd, std::nullopt},
      {"", MailerKind::kBinkley, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailerKindFromName(c.text), c.fromFile) << c.text;
    EXPECT_EQ(MailerKindFromAnswer(c.text), c.fromDialogue) << c.text;
  }
}

class DialogueTest : public MailerFixture {
 protected:
  Wall wall;
};

TEST_F(DialogueTest, AnswersAreAskedAgainUntilUsableAndWrittenAsTyped) {
  fs::create_directories(wall / "Net Mail");
  const std::string netmail = (wall / "Net Mail").string();
  const std::string inbound = (wall / "In/Bound").string();
  in.str(
      "\n"  // empty name: asked again
      "Quorvale\n"
      "1:234/56\n"
      "y\n"         // not a path: asked again
      "Net Mail\n"  // relative, though it exists there: asked again
      + netmail +
      "\n"
      "\n"  // empty inbound: asked again
      + inbound +
      "\n"   // missing: create? no
      "x\n"  // not a key of Y/N/Enter: beep, again
      "n\n" +
      inbound +
      "\n"  // asked again; create: Enter is yes
      "\n"
      "m/v\n"  // not letters and digits: asked again
      "abcd\n"
      "my binkley\n"  // refused, asked again
      "frontdoor 2.12\n");
  CreateHandlerConfig(console, wall.home());
  EXPECT_TRUE(fs::is_directory(wall / "In/Bound"));
  EXPECT_FALSE(fs::exists(wall / "y"));
  std::string file;
  for (std::uint8_t b : testing::ReadBytes(wall / "IBBS.CFG")) file += char(b);
  EXPECT_EQ(file,
            "Quorvale\r\n1:234/56\r\n" + netmail + "\r\n" + inbound +
                "\r\nABC\r\nFRONTDOOR 2.12\r\n\r\n"
                "(**************  IBBS.CFG - Everything after line 6 is "
                "ignored. ************)\r\n"
                "Line 1:  Your BBS's Name\r\n"
                "Line 2:  Your Net Address\r\n"
                "Line 3:  Netmail Path (for BINKD: binkd's outbound, the "
                "directory of its domain line)\r\n"
                "Line 4:  Incoming File Path (binkd's inbound, the one for "
                "nodes with a password)\r\n"
                "Line 5:  Extension of incoming/outgoing Muriv Files(Default "
                "= MRV)\r\n"
                "Line 6:  Your Mailer type: BINKD, BINKLEY, DBRIDGE, or "
                "FRONTDOOR\r\n");
  std::string shown = out.str();
  auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = shown.find(what); at != std::string::npos;
         at = shown.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("Enter your BBS's name [ie: Quorvale]\n: "), 2u);
  EXPECT_EQ(count("Enter your FULL outbound or netmail path [ie: "
                  "/var/spool/ftn/outb]\n: "),
            3u);
  EXPECT_EQ(count("A FULL path starts with /.\n"), 2u);
  EXPECT_EQ(count("Enter the Extension of Incoming/Outgoing packets[Default = "
                  "MRV]\n: "),
            2u);
  EXPECT_EQ(count("Letters and digits only.\n"), 1u);
  EXPECT_EQ(count("Enter your FULL incoming files path [ie: "
                  "/var/spool/ftn/inb]\n: "),
            3u);
  EXPECT_EQ(count(inbound + "/ doesn't exist, create it [Y/n]: No\n"), 1u);
  EXPECT_EQ(count(inbound + "/ doesn't exist, create it [Y/n]: Yes\n"), 1u);
  EXPECT_EQ(count("Enter the type of Mailer you are using[BINKD, BINKLEY, "
                  "DBRIDGE or FRONTDOOR]\n"),
            2u);
  // No DOS path is offered as an example; every type is explained once,
  // binkd's first.
  EXPECT_EQ(shown.find(":\\"), std::string::npos) << shown;
  for (const char* type :
       {"  BINKD  ", "  BINKLEY  ", "  DBRIDGE  ", "  FRONTDOOR  "})
    EXPECT_EQ(count(type), 1u) << type;
  EXPECT_LT(shown.find("  BINKD  "), shown.find("  BINKLEY  "));

  // Read back, the paths get their separator.
  HandlerConfig c = Load(wall);
  EXPECT_EQ(c.netmailPath, netmail + "/");
  EXPECT_EQ(c.packetExtension, "ABC");
  EXPECT_EQ(c.mailer, MailerKind::kFrontDoor);
  EXPECT_TRUE(fs::is_directory(wall / "Outfiles"));
  EXPECT_TRUE(fs::is_directory(wall / "Infiles"));
}

// A door directory whose packet paths a netmail subject cannot hold is told
// at once, for the netmail kinds only.
TEST_F(DialogueTest, APacketPathTooLongForASubjectIsToldAtOnce) {
  const fs::path home = wall / std::string(60, 'd');
  fs::create_directories(home);
  for (const char* kind : {"BINKLEY", "BINKD"}) {
    out.str("");
    in.clear();
    in.str("W\n1:2/3\n/tmp\n/tmp\n\n" + std::string(kind) + "\n");
    CreateHandlerConfig(console, home);
    const bool told = out.str().find("too long a path for a netmail subject") !=
                      std::string::npos;
    EXPECT_EQ(told, std::string(kind) == "BINKLEY") << kind << out.str();
    EXPECT_TRUE(fs::exists(home / "IBBS.CFG"));
    fs::remove(home / "IBBS.CFG");
  }
}

TEST_F(DialogueTest, EndOfInputEndsWithoutAConfiguration) {
  for (const char* script :
       {"", "Quorvale\n1:2/3\n", "Q\n1:2/3\n/new dir\n", "Q\n1:2/3\nrel\n"}) {
    in.clear();
    in.str(script);
    try {
      CreateHandlerConfig(console, wall.home());
      ADD_FAILURE() << "no end for: " << script;
    } catch (const base::ProgramExit& e) {
      EXPECT_EQ(e.code(), kExitNoConfig);
    }
    EXPECT_FALSE(fs::exists(wall / "IBBS.CFG")) << script;
    EXPECT_NE(out.str().find("IBBS.CFG was not created."), std::string::npos);
  }
}

TEST(RouteConfigTest, DestinationLines) {
  struct Case {
    const char* line;
    std::optional<Destination> expected;
  };
  const Case cases[] = {
      {"1:234/56 CRASH", Destination{"1:234/56", false, true}},
      {"1:234/56 HOLD crash", Destination{"1:234/56", true, true}},
      {"  -> 2:250/10.3 on hold", Destination{"2:250/10.3", true, false}},
      {"1:234/56", Destination{"1:234/56", false, false}},
      {"x;1:2/3", std::nullopt},
      {"; 1:2/3", std::nullopt},
      {"no digits here", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseRouteLine(c.line), c.expected) << c.line;
}

TEST(RouteConfigTest, HubNeedsTwoDestinationLines) {
  using Lines = std::vector<std::string>;
  EXPECT_FALSE(CountDestinations(Lines{"1:2/3", ";1:2/4"}));
  EXPECT_TRUE(CountDestinations(Lines{"1:2/3", "1:2/4 HOLD"}));
  EXPECT_FALSE(CountDestinations(Lines{"1:2/3", "1:2", "", ";", "1:2/;4"}));
  EXPECT_TRUE(CountDestinations(Lines{"1:2/3", "1:2/4 ;x"}));  // ';' late
  EXPECT_FALSE(CountDestinations(Lines{}));
}

TEST(MurlinkWordsTest, WordsOtherThanInAndOutAreListed) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {{}, {}},
      {{"IN", "OUT"}, {}},
      {{"in", "Out", "oUT"}, {}},
      {{"XYZ"}, {"XYZ"}},
      {{"inn", "IN", "-X", "/OUT", "OUT2", ""},
       {"inn", "-X", "/OUT", "OUT2", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IgnoredWords(c.words), c.ignored) << c.words.size();
}

// The program itself: heading and usage, the exit codes, words in any case.
class ProgramTest : public ::testing::Test {
 protected:
  Wall wall;

  int Run(std::vector<std::string> words, const std::string& input,
          std::string& output) {
    testing::WriteText(wall / "stdin", input);
    const murivane::testing::ProgramLaunch murlink(MURLINK_PATH, words);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(wall.home().c_str()) != 0) ::_exit(127);
      int inFd = ::open("stdin", O_RDONLY);
      int outFd = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(inFd, 0);
      ::dup2(outFd, 1);
      murlink.Exec();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    output.clear();
    for (std::uint8_t b : testing::ReadBytes(wall / "stdout"))
      output += char(b);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(ProgramTest, UsageExitCodesAndTheDialogueThroughStandardInput) {
  std::string output;
  // No IBBS.CFG and no input (a BBS event): a clear end, no file.
  EXPECT_EQ(Run({"IN"}, "", output), kExitNoConfig);
  EXPECT_NE(output.find("IBBS.CFG doesn't exist.  Creating now..."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(wall / "IBBS.CFG"));

  // The dialogue answered on standard input, then the usage block.
  EXPECT_EQ(Run({},
                "Q\n1:2/3\n" + (wall / "nm").string() + "\ny\n" +
                    (wall / "in").string() + "\ny\n\nbinkd\n",
                output),
            kExitUsage);
  EXPECT_TRUE(fs::is_directory(wall / "nm"));
  const std::string usage =
      "PROCESSING Mail for MURIV\n"
      "\n"
      "MURIV InterBBS Mail Handler\n"
      "\u25A0  ERROR:   Not enough Parameters!!\n"
      "\u25A0  Usage:   MURLINK IN    (Process incoming *.MSG files)\n"
      "\u25A0  Usage:   MURLINK OUT   (Process outgoing *.MSG files, send to\n"
      "                            \"To Addresses\" in ROUTE.CFG)\n"
      "\n";
  EXPECT_TRUE(output.ends_with(usage)) << output;

  EXPECT_EQ(Run({}, "", output), kExitUsage);
  EXPECT_EQ(output, usage);  // a log file gets plain lines only
  EXPECT_EQ(Run({"XYZ"}, "", output), 0);
  EXPECT_EQ(output, "PROCESSING Mail for MURIV\n");
  // The scratch files of an archive that a killed OUT was writing, and of
  // a data file that a killed IN was unpacking, are no mail, and the next
  // run removes them.
  testing::WriteText(wall / "Outfiles/.murlink-q1W2e3", "PK\x03\x04");
  testing::WriteText(wall / "Infiles/.murlink-Zz9yX8", "half a post");
  EXPECT_EQ(Run({"in", "Out"}, "", output), 0);
  EXPECT_EQ(output,
            "PROCESSING Mail for MURIV\nNo Inbound Mail Found.\n"
            "No Outbound Mail Found.\n");
  EXPECT_FALSE(fs::exists(wall / "Outfiles/.murlink-q1W2e3"));
  EXPECT_FALSE(fs::exists(wall / "Infiles/.murlink-Zz9yX8"));
}

}  // namespace
}  // namespace murivane::mailer
