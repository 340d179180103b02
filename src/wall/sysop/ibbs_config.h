// What the door takes from IBBS.CFG, the mail handler's configuration in the
// door directory, when the sysop switches echoing on: this BBS's name
// (line 1) and its net address (line 2).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"

namespace murivane::wall {

inline constexpr std::string_view kIbbsConfigName = "IBBS.CFG";

// The exit code when echoing is switched on without a usable IBBS.CFG.
inline constexpr int kExitNoIbbsConfig = 30;

// zone:net/node, optionally followed by .point, which is not kept. Each
// number is decimal digits in 0..32767; blanks around a number are allowed.
// None when a ':' or '/' is missing or a part is not such a number.
std::optional<store::NetAddress> ParseNetAddress(std::string_view text);

struct EchoIdentity {
  std::string bbsName;                       // line 1 as it stands
  std::optional<store::NetAddress> address;  // line 2, when it is one
};

// Lines 1 and 2 of the file's text; lines end with CR LF or LF, a Ctrl-Z
// ends the text, missing lines are empty.
EchoIdentity ParseEchoIdentity(std::string_view text);

// The text of IBBS.CFG in `doorDir` (its name in any case); none when it
// cannot be read.
std::optional<std::string> ReadIbbsConfig(const std::filesystem::path& doorDir);

}  // namespace murivane::wall
