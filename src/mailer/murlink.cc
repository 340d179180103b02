#include "mailer/murlink.h"

#include <ostream>

#include "base/upper_case.h"
#include "mailer/archive.h"
#include "mailer/bso.h"
#include "mailer/config_setup.h"
#include "mailer/inbound.h"
#include "mailer/outbound.h"
#include "mailer/scratch_file.h"
#include "store/file_names.h"
#include "store/shared_file.h"
#include "store/wall_lock.h"

namespace murivane::mailer {
namespace {

void ShowUsage(Console& console) {
  console.ShowLine("");
  console.ShowLine("MURIV InterBBS Mail Handler");
  ShowErrorLine(console, "  ERROR:   Not enough Parameters!!");
  console.ShowLine(
      "\xFE  Usage:   MURLINK IN    (Process incoming *.MSG files)");
  console.ShowLine(
      "\xFE  Usage:   MURLINK OUT   (Process outgoing *.MSG files, send to");
  console.ShowLine(std::string(28, ' ') + "\"To Addresses\" in ROUTE.CFG)");
  console.ShowLine("");
}

// One IN or OUT at a time: they share Infiles, the queue and TEMP.ZIP. A
// run started while another holds the lock (a mailer event overlapping a
// cron job) waits for it, up to kRunWaitTenths.
class RunLock {
 public:
  RunLock(store::DataDir& dir, Console& console)
      : file_(store::OpenLockFile(dir)) {
    for (int waited = 0;; waited += kRetryTenths) {
      if (file_.TryLockRange(store::kRunLockByte, 1, true) == base::kIoOk)
        return;
      if (waited == 0)
        console.ShowLine("Another murlink run is in progress; waiting.");
      if (waited >= kRunWaitTenths) {
        ShowErrorLine(console,
                      "  ERROR:  Another murlink run kept the door directory "
                      "busy; nothing was done.");
        throw base::ProgramExit(
            kExitBusy, "another murlink run is busy in " + dir.dir().string());
      }
      console.PauseTenths(kRetryTenths);
    }
  }

 private:
  static constexpr int kRetryTenths = 5;
  base::File file_;
};

}  // namespace

const base::ProgramInfo kMurlinkProgram = {
    "murlink",
    "Usage: murlink IN|OUT...\n"
    "The InterBBS mail handler of the Murivane graffiti wall. Run it in the\n"
    "door directory after the mailer has received mail and after callers\n"
    "have posted.\n"
    "\n"
    "  IN           merge the packets the mailer received (IBBS.CFG line 4)\n"
    "  OUT          pack the posts the door queued and send them to every\n"
    "               address in ROUTE.CFG\n"
    "  IN OUT       both, merging first (words in any case, left to right)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "On its first run murlink asks for IBBS.CFG (BBS name, net address,\n"
    "netmail or outbound path, inbound path, packet extension, mailer type\n"
    "BINKD, BINKLEY, DBRIDGE or FRONTDOOR); the answers can be piped in.\n"
    "Other words are ignored, with a warning on standard error.\n"
    "\n"
    "Example: cd /bbs/doors/murivane && murlink IN OUT\n"
    "\n"
    "Exit codes (what was not delivered is kept for the next run):\n"
    "  0    done, also when there was no mail\n"
    "  1    no word at all on the command line (other words are ignored)\n"
    "  5    the wall's files, another run or a destination's busy flag\n"
    "       stayed busy\n"
    "  30   IBBS.CFG or ROUTE.CFG missing or unusable: no answers for\n"
    "       IBBS.CFG, an address that is not zone:net/node, no destination,\n"
    "       packet paths too long for a netmail subject\n"
    "  40   a received packet could not be merged whole\n"
    "  101  a write failed (the disk is full); others are I/O errors\n"
    "Every failure is told on standard error. See murlink(1).\n",
    true};

std::vector<std::string> IgnoredWords(std::span<const std::string> words) {
  std::vector<std::string> ignored;
  for (const std::string& word : words) {
    std::string command = base::UpperCase(word);
    if (command != "IN" && command != "OUT") ignored.push_back(word);
  }
  return ignored;
}

int RunMurlink(std::span<const std::string> words, Console& console,
               const std::filesystem::path& homeDir, std::ostream& errors) {
  HandlerConfig config = LoadHandlerConfig(console, homeDir);
  console.ClearScreen();
  console.SetColours(kCyan, 0);
  console.ShowLine("PROCESSING Mail for MURIV");
  console.SetColours(kLightGray, 0);
  if (words.empty()) {
    ShowUsage(console);
    errors << "murlink: nothing to do without IN or OUT (see murlink --help)"
           << std::endl;
    return kExitUsage;
  }
  store::DataDir dir(homeDir, console.clock());
  RunLock runLock(dir, console);
  // Packing writes its archive in Outfiles, unpacking its files in Infiles;
  // a netmail message is made in the netmail directory, a busy flag beside
  // the flow file in the outbound's folder for its zone or point.
  for (std::string_view work :
       {store::names::kOutfiles, store::names::kInfiles})
    RemoveScratchLeftovers(WorkDirectory(homeDir, work));
  if (config.mailer == MailerKind::kBinkd) {
    for (const std::filesystem::path& folder :
         OutboundFolders(config.netmailPath))
      RemoveScratchLeftovers(folder);
  } else {
    RemoveScratchLeftovers(config.netmailPath);
  }
  Failures failures(console, errors);
  for (const std::string& word : words) {
    std::string command = base::UpperCase(word);
    if (command == "IN") RunInbound(config, console, dir, failures);
    if (command == "OUT") ProcessOutbound(config, console, dir, failures);
  }
  return failures.code();
}

int ShowRunTimeError(Console& console, const base::RunTimeError& error) {
  int code = error.number() > 0 && error.number() < 256 ? error.number() : 255;
  ShowErrorLine(console, "  ERROR:  DOS error " +
                             std::to_string(error.number()) + ": " +
                             error.what());
  return code;
}

}  // namespace murivane::mailer
