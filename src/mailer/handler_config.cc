#include "mailer/handler_config.h"

#include <array>
#include <vector>

#include "base/text_file.h"
#include "base/upper_case.h"

namespace murivane::mailer {
namespace {

struct KindName {
  std::string_view name;
  MailerKind kind;
};

// Searched in this order in a hand-edited file.
constexpr std::array<KindName, 3> kContained = {{
    {"DBRIDGE", MailerKind::kDBridge},
    {"FRONTDOOR", MailerKind::kFrontDoor},
    {"BINKD", MailerKind::kBinkd},
}};

// Tested in this order at the start of a dialogue answer.
constexpr std::array<KindName, 4> kLeading = {{
    {"BINKD", MailerKind::kBinkd},
    {"BINKLEY", MailerKind::kBinkley},
    {"DBRIDGE", MailerKind::kDBridge},
    {"FRONTDOOR", MailerKind::kFrontDoor},
}};

constexpr std::string_view kCommentBlock[] = {
    "(**************  IBBS.CFG - Everything after line 6 is ignored. "
    "************)",
    "Line 1:  Your BBS's Name",
    "Line 2:  Your Net Address",
    "Line 3:  Netmail Path (for BINKD: binkd's outbound, the directory of "
    "its domain line)",
    "Line 4:  Incoming File Path (binkd's inbound, the one for nodes with a "
    "password)",
    "Line 5:  Extension of incoming/outgoing Muriv Files(Default = MRV)",
    "Line 6:  Your Mailer type: BINKD, BINKLEY, DBRIDGE, or FRONTDOOR",
};

}  // namespace

MailerKind MailerKindFromName(std::string_view name) {
  std::string upper = base::UpperCase(name);
  for (const KindName& k : kContained)
    if (upper.find(k.name) != std::string::npos) return k.kind;
  return MailerKind::kBinkley;
}

std::optional<MailerKind> MailerKindFromAnswer(std::string_view answer) {
  std::string upper = base::UpperCase(answer);
  for (const KindName& k : kLeading)
    if (upper.starts_with(k.name)) return k.kind;
  return std::nullopt;
}

std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

HandlerConfig ParseHandlerConfig(std::string_view text) {
  std::vector<std::string> lines = base::SplitTextLines(text);
  lines.resize(std::max<std::size_t>(lines.size(), 6));
  HandlerConfig c;
  c.systemName = lines[0];
  c.ownAddress = lines[1];
  c.netmailPath = WithSeparator(lines[2]);
  c.inboundPath = WithSeparator(lines[3]);
  c.packetExtension = lines[4].substr(0, 3);
  // An empty extension would make every file without one a packet.
  if (c.packetExtension.empty()) c.packetExtension = kDefaultExtension;
  c.mailerName = lines[5];
  c.mailer = MailerKindFromName(c.mailerName);
  return c;
}

std::string FormatHandlerConfig(const HandlerConfig& c) {
  std::string out;
  for (const std::string& line :
       {c.systemName, c.ownAddress, c.netmailPath, c.inboundPath,
        c.packetExtension, c.mailerName, std::string()})
    out += line + "\r\n";
  for (std::string_view line : kCommentBlock) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace murivane::mailer
