#include "mailer/murlink.h"

#include "mailer/config_setup.h"
#include "mailer/inbound.h"
#include "mailer/outbound.h"
#include "mailer/text_file.h"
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

int RunMurlink(std::span<const std::string> words, Console& console,
               const std::filesystem::path& homeDir) {
  HandlerConfig config = LoadHandlerConfig(console, homeDir);
  console.ClearScreen();
  console.SetColours(kCyan, 0);
  console.ShowLine("PROCESSING Mail for MURIV");
  console.SetColours(kLightGray, 0);
  if (words.empty()) {
    ShowUsage(console);
    return kExitUsage;
  }
  store::DataDir dir(homeDir, console.clock());
  RunLock runLock(dir, console);
  for (const std::string& word : words) {
    std::string command = UpperCase(word);
    if (command == "IN") RunInbound(config, console, dir);
    if (command == "OUT") ProcessOutbound(config, console, dir);
  }
  return 0;
}

int ShowRunTimeError(Console& console, const base::RunTimeError& error) {
  int code = error.number() > 0 && error.number() < 256 ? error.number() : 255;
  ShowErrorLine(console, "  ERROR:  DOS error " +
                             std::to_string(error.number()) + ": " +
                             error.what());
  return code;
}

}  // namespace murivane::mailer
