// IBBS.CFG, the mail handler's configuration, in the door directory.
//
// A text file; lines end with CR LF. Only the first six lines are read:
//   1  this BBS's name
//   2  this BBS's net address, zone:net/node (as typed)
//   3  the netmail directory (for the BINKD kind: the BinkleyStyle outbound)
//   4  the directory where the mailer puts received files
//   5  the packet extension (its first three characters; default MRV)
//   6  the mailer type
// A file with fewer lines gives empty values for the missing ones. The set-
// up dialogue writes the six lines, an empty line and a comment block.
//
// The mailer type is found by searching the upper-cased line 6: DBRIDGE,
// then FRONTDOOR, then BINKD; any other text means BinkleyTerm. The dialogue
// is stricter: the answer must begin with one of the type names.
//
// Paths are POSIX paths used as prefixes: a '/' is appended when missing
// (the file keeps them as written); a relative path is taken from the door
// directory. An empty line 5 gives the default extension.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murivane::mailer {

enum class MailerKind {
  kBinkley = 0,    // *.MSG, subject "^path"
  kDBridge = 1,    // *.MSG with FLAGS DIR KFS
  kFrontDoor = 2,  // *.MSG with FLAGS DIR KFS
  kBinkd = 3,      // BinkleyStyle outbound flow files
};

struct HandlerConfig {
  std::string systemName;
  std::string ownAddress;
  std::string netmailPath;  // ends with '/'
  std::string inboundPath;  // ends with '/'
  std::string packetExtension = "MRV";
  std::string mailerName;
  MailerKind mailer = MailerKind::kBinkley;
  std::filesystem::path homeDir;
};

inline constexpr std::string_view kConfigName = "IBBS.CFG";
inline constexpr std::string_view kDefaultExtension = "MRV";

// The kind named by a hand-edited line 6.
MailerKind MailerKindFromName(std::string_view name);
// The kind the dialogue accepts for an answer, if any.
std::optional<MailerKind> MailerKindFromAnswer(std::string_view answer);

// The configuration in `text`, with separators appended to the paths.
HandlerConfig ParseHandlerConfig(std::string_view text);

// The file the dialogue writes for the six values.
std::string FormatHandlerConfig(const HandlerConfig& config);

// `path` with a '/' at its end; an empty path stays empty.
std::string WithSeparator(std::string path);

}  // namespace murivane::mailer
