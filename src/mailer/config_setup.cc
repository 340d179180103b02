#include "mailer/config_setup.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "base/directories.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/text_file.h"
#include "base/upper_case.h"
#include "mailer/netmail.h"
#include "store/file_names.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void EndOfInput(Console& console) {
  console.ShowLine("");
  ShowErrorLine(console, "  ERROR:  No more input: IBBS.CFG was not created.");
  throw base::ProgramExit(kExitNoConfig,
                          "no more input: IBBS.CFG was not created");
}

fs::path FromHome(const fs::path& homeDir, const std::string& path) {
  fs::path p(path);
  return p.is_absolute() ? p : homeDir / p;
}

std::string Ask(Console& console, std::string_view prompt) {
  console.ShowLine(prompt);
  console.Show(": ");
  std::optional<std::string> answer = console.ReadLine();
  if (!answer) EndOfInput(console);
  return *answer;
}

std::string AskNonEmpty(Console& console, std::string_view prompt) {
  while (true) {
    std::string answer = Ask(console, prompt);
    if (!answer.empty()) return answer;
  }
}

// The path is shown as typed: on this system its case matters.
void AskCreateDir(Console& console, const std::string& path) {
  console.Show(WithSeparator(path) + " doesn't exist, create it [Y/n]: ");
  std::optional<char> key = console.GetKeyFrom("YN\r\n");
  if (!key) EndOfInput(console);
  if (*key == 'N') {
    console.ShowLine("No");
    return;
  }
  console.ShowLine("Yes");
  base::MakeDirectories(path);
}

// Only a whole path is taken: an answer such as "y", or a path relative to
// wherever murlink happened to be started, would name a directory the
// mailer never looks at.
std::string AskDirectory(Console& console, std::string_view prompt) {
  while (true) {
    std::string answer = Ask(console, prompt);
    if (answer.empty()) continue;
    if (!fs::path(answer).is_absolute()) {
      console.ShowLine("A FULL path starts with /.");
      continue;
    }
    if (!base::IsDirectory(answer)) AskCreateDir(console, answer);
    if (base::IsDirectory(answer)) return answer;
  }
}

// The extension ends file names on both sides and in the mailers' lists:
// letters and digits only, so that no answer makes a path of it.
std::string AskExtension(Console& console) {
  while (true) {
    std::string answer = base::UpperCase(
        Ask(console,
            "Enter the Extension of Incoming/Outgoing packets[Default = MRV]")
            .substr(0, 3));
    if (answer.empty()) return std::string(kDefaultExtension);
    if (std::all_of(answer.begin(), answer.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
      return answer;
    console.ShowLine("Letters and digits only.");
  }
}

// What the mailer types mean here, shown before the question.
constexpr std::string_view kMailerTypes[] = {
    "Mailer types:",
    "  BINKD      binkd (or another mailer with a BinkleyStyle outbound): the",
    "             packets are listed in flow files in its outbound",
    "  BINKLEY    a mailer or tosser that sends the files attached to *.MSG",
    "             netmail in a netmail directory (subject ^path: the packet",
    "             is deleted once sent)",
    "  DBRIDGE    the same, the netmail marked FLAGS DIR KFS",
    "  FRONTDOOR  the same as DBRIDGE",
};

void WriteWholeFile(const fs::path& path, std::string_view text) {
  auto [file, r] = base::File::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (r == base::kIoOk)
    r = file.WriteAt(
        0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                     text.size()));
  if (r != base::kIoOk)
    throw base::RunTimeError(r, "cannot write " + path.string());
}

}  // namespace

// The file is written once all answers are in, so that a dialogue cut short
// leaves no half-made IBBS.CFG behind.
void CreateHandlerConfig(Console& console, const fs::path& homeDir) {
  console.ClearScreen();
  console.ShowLine("IBBS.CFG doesn't exist.  Creating now...");
  HandlerConfig c;
  c.systemName = AskNonEmpty(console, "Enter your BBS's name [ie: Quorvale]");
  c.ownAddress = AskNonEmpty(console, "Enter your net address [ie: 1:234/56]");
  console.ShowLine(
      "Outbound or netmail path: binkd's outbound for the mailer type BINKD "
      "(the");
  console.ShowLine(
      "directory of its domain line), else the netmail directory your mailer "
      "reads.");
  c.netmailPath = AskDirectory(
      console,
      "Enter your FULL outbound or netmail path [ie: /var/spool/ftn/outb]");
  c.inboundPath = AskDirectory(
      console, "Enter your FULL incoming files path [ie: /var/spool/ftn/inb]");
  c.packetExtension = AskExtension(console);
  for (std::string_view line : kMailerTypes) console.ShowLine(line);
  while (true) {
    std::string answer = Ask(console,
                             "Enter the type of Mailer you are using[BINKD, "
                             "BINKLEY, DBRIDGE or FRONTDOOR]");
    if (MailerKindFromAnswer(answer)) {
      c.mailerName = base::UpperCase(answer);
      break;
    }
  }
  // A subject too short for the packets' paths is told now, not when OUT
  // first has posts to send.
  if (std::optional<std::string> packet = PacketPathTooLong(
          MailerKindFromName(c.mailerName),
          WorkDirectory(homeDir, store::names::kOutfiles), c.packetExtension)) {
    ShowErrorLine(console, "  WARNING:  Packets such as " + *packet);
    console.ShowLine(
        "  have too long a path for a netmail subject (71 characters): "
        "murlink OUT");
    console.ShowLine(
        "  will send nothing from here. Use BINKD, or move the door "
        "directory to a");
    console.ShowLine("  shorter path.");
  }
  WriteWholeFile(homeDir / kConfigName, FormatHandlerConfig(c));
}

fs::path WorkDirectory(const fs::path& homeDir, std::string_view name) {
  return base::MakeSubdirectory(homeDir, name);
}

HandlerConfig LoadHandlerConfig(Console& console, const fs::path& homeDir) {
  fs::path file = base::ResolveName(homeDir, kConfigName);
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    CreateHandlerConfig(console, homeDir);
    file = homeDir / kConfigName;
  }
  int result = base::kIoOk;
  std::optional<std::string> text = base::ReadWholeText(file, result);
  if (!text) throw base::RunTimeError(result, "cannot read " + file.string());
  HandlerConfig config = ParseHandlerConfig(*text);
  if (config.netmailPath.empty() || config.inboundPath.empty()) {
    ShowErrorLine(console,
                  "  ERROR:  IBBS.CFG names no netmail or no inbound path!");
    throw base::ProgramExit(kExitNoConfig,
                            file.string() +
                                " names no netmail or no inbound path (lines "
                                "3 and 4)");
  }
  config.homeDir = homeDir;
  config.netmailPath =
      WithSeparator(FromHome(homeDir, config.netmailPath).string());
  config.inboundPath =
      WithSeparator(FromHome(homeDir, config.inboundPath).string());
  for (const std::string& dir : {config.netmailPath, config.inboundPath})
    base::MakeDirectories(dir);
  WorkDirectory(homeDir, store::names::kOutfiles);
  WorkDirectory(homeDir, store::names::kInfiles);
  return config;
}

}  // namespace murivane::mailer
