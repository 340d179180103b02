#include "mailer/murlink.h"

#include "mailer/config_setup.h"
#include "mailer/inbound.h"
#include "mailer/outbound.h"
#include "mailer/text_file.h"
#include "store/shared_file.h"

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
