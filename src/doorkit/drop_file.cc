#include "doorkit/drop_file.h"

#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "base/file.h"
#include "base/pstring.h"
#include "base/terminal_text.h"

namespace murivane::doorkit {
namespace {

constexpr std::size_t kNameSize = 40;
constexpr std::string_view kSocketOption = "SOCKET";

struct Format {
  const char* base;
  const char* extension;
  const char* keyword;
  bool nodeInName;
};

constexpr std::array<Format, 5> kFormats = {{
    {"Dorinfo", "Def", "RBBS", true},
    {"Door", "Sys", "GAP", false},
    {"Chain", "Txt", "WWIV", false},
    {"Callinfo", "Bbs", "WILDCAT", false},
    {"Door32", "Sys", "DOOR32", false},
}};

enum Item {
  kPort = 1,
  kName,
  kSysop,
  kBoard,
  kGraphics,
  kMinutes,
  kCommType,
  kHandle,
  kNode,
  kAlias
};

struct Rule {
  int file;
  int line;
  int column;
  Item item;
};

// In file order within each file: a rule is tried once the one before it
// was applied.
constexpr std::array<Rule, 28> kRules = {{
    {1, 1, 1, kBoard},     {1, 2, 1, kSysop},    {1, 3, 1, kSysop},
    {1, 4, 4, kPort},      {1, 7, 1, kName},     {1, 8, 1, kName},
    {1, 10, 1, kGraphics}, {1, 12, 1, kMinutes}, {2, 1, 4, kPort},
    {2, 10, 1, kName},     {2, 19, 1, kMinutes}, {2, 20, 1, kGraphics},
    {2, 36, 1, kAlias},    {3, 2, 1, kName},     {3, 13, 1, kPort},
    {3, 14, 1, kGraphics}, {3, 16, 1, kMinutes}, {4, 1, 1, kName},
    {4, 5, 1, kMinutes},   {4, 6, 1, kGraphics}, {4, 29, 4, kPort},
    {5, 1, 1, kCommType},  {5, 2, 1, kHandle},   {5, 6, 1, kName},
    {5, 7, 1, kAlias},     {5, 9, 1, kMinutes},  {5, 10, 1, kGraphics},
    {5, 11, 1, kNode},
}};

// Lines applied so far, for the two-part items.
struct Counters {
  int names = 0;
  int sysops = 0;
  int times = 0;
};

bool ParseInt(std::string_view s, std::int64_t& value) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return !s.empty() && error == std::errc() && end == s.data() + s.size();
}

// A name as the door keeps it: cut to its field, with the terminal
// controls a BBS (or a caller who chose his own name) may have put into it
// blanked, so that the user record and the signature made from it are clean.
std::string NameText(std::string_view text) {
  return base::WithoutTerminalControls(base::CutTo(text, kNameSize));
}

void AddPart(std::string& field, int& count, std::string_view text) {
  if (count == 0 && field.empty()) {
    field = NameText(text);
    ++count;
  } else if (count > 0) {
    field = NameText(field + " " + std::string(text));
    ++count;
  }
}

// A whole number in 0..limit, kJunk for anything else.
int SmallNumber(std::string_view text, std::int64_t limit) {
  std::int64_t value = 0;
  if (!ParseInt(text, value) || value < 0 || value > limit) return kJunk;
  return static_cast<int>(value);
}

void ApplyDropLine(int file, DropInfo& info, Counters& counters,
                   std::string_view text, Item item) {
  switch (item) {
    case kPort:
      if (info.dropPort == 0)
        info.dropPort =
            text.empty() ? -1 : static_cast<unsigned char>(text[0]) - '0';
      break;
    case kName:
      AddPart(info.dropName, counters.names, text);
      break;
    case kSysop:
      AddPart(info.dropSysop, counters.sysops, text);
      if (info.dropSysop.empty()) info.dropSysop = "The Sysop";
      break;
    case kBoard:
      if (info.dropBoard.empty()) info.dropBoard = NameText(text);
      if (info.dropBoard.empty()) info.dropBoard = "The BBS";
      break;
    case kGraphics:
      if (file == 1 || file == 3) {
        info.dropGraphics = text == "0" ? 2 : 1;
        info.askGraphics = text == "2";
      } else if (file == 2) {
        info.dropGraphics = text == "GR" ? 1 : 2;
      } else if (file == kDoor32) {
        info.dropGraphics = text == "0" ? 2 : 1;
      } else {
        info.dropGraphics = text == "COLOR" ? 1 : 2;
      }
      break;
    case kCommType:
      info.commType = SmallNumber(text, 2);
      break;
    case kHandle:
      info.commHandle = SmallNumber(text, INT32_MAX);
      break;
    case kNode:
      info.fileNode = SmallNumber(text, kHighestNode);
      if (info.fileNode == 0) info.fileNode = kJunk;
      break;
    case kAlias:
      info.dropHandle = NameText(text);
      break;
    case kMinutes: {
      if (info.dropSeconds != 0 && counters.times == 0) break;
      std::int64_t minutes = 0;
      // A negative or absurd count is no time at all.
      if (!ParseInt(text, minutes) || minutes < 0) break;
      if (minutes > (INT32_MAX - std::int64_t{info.dropSeconds}) / 60) break;
      std::int64_t seconds = info.dropSeconds + minutes * 60;
      info.dropSeconds = static_cast<std::int32_t>(seconds);
      ++counters.times;
      break;
    }
  }
}

}  // namespace

bool Door32Usable(const DropInfo& info) {
  if (info.commType == 0) return true;
  return (info.commType == 1 || info.commType == 2) && info.commHandle >= 0;
}

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool HexValue(std::string_view s, std::uint32_t& value) {
  value = 0;
  for (char c : s) {
    int digit =
        std::isxdigit(static_cast<unsigned char>(c))
            ? (std::isdigit(static_cast<unsigned char>(c))
                   ? c - '0'
                   : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10)
            : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  DropInfo& d = cl.drop;
  for (const std::string& original : args) {
    std::string a = UpperText(original);
    if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
      cl.nodeText = a;
      cl.nodeGiven = true;
      continue;
    }
    if (a == "LOCAL") {
      cl.nodeText = "LOCAL";
      continue;
    }
    if (a == "BIOS") {
      cl.biosVideo = true;
      continue;
    }
    std::error_code ignored;
    bool slashOption = !a.empty() && a[0] == '/' &&
                       a.find('/', 1) == std::string::npos &&
                       !std::filesystem::is_directory(original, ignored);
    if (!a.empty() && (a[0] == '-' || slashOption)) {
      std::string rest = a.substr(1);
      if (rest == "UTF8") {
        cl.utf8 = true;
        continue;
      }
      if (rest == "TELNET") {
        cl.telnet = true;
        continue;
      }
      // A host name keeps its spelling.
      if (rest.starts_with(kSocketOption)) {
        cl.socket = original.substr(1 + kSocketOption.size());
        continue;
      }
      if (rest.find("COM") != std::string::npos) {
        cl.fossilMode = false;
        d.dropPort =
            rest.size() > 3 ? static_cast<unsigned char>(rest[3]) - '0' : -1;
        // ",IRQd" and ",base" name hardware the device driver owns: they
        // are accepted and ignored.
        continue;
      }
      if (rest.empty()) {
        cl.ignoredOptions.push_back(original);
        continue;
      }
      std::string text = rest.substr(1);
      switch (rest[0]) {
        case 'F':
          d.dropName = NameText(text + " " + d.dropName);
          break;
        case 'L':
          d.dropName = NameText(d.dropName + text);
          break;
        case 'T': {
          std::int64_t seconds = 0;
          d.dropSeconds =
              ParseInt(text, seconds) && seconds > 0 && seconds <= INT32_MAX
                  ? static_cast<std::int32_t>(seconds)
                  : 0;
          break;
        }
        default:
          cl.ignoredOptions.push_back(original);
          break;
      }
      continue;
    }
    bool keyword = false;
    for (std::size_t row = 0; row < kFormats.size(); ++row)
      if (a == kFormats[row].keyword) {
        d.dropType = static_cast<int>(row) + 1;
        keyword = true;
      }
    if (keyword) continue;
    cl.directory = original;
    if (cl.directory.back() != '/') cl.directory += '/';
  }
  return cl;
}

std::optional<int> NodeNumber(std::string_view nodeText) {
  std::int64_t node = 0;
  if (nodeText.empty() || nodeText.front() == '+' ||
      !ParseInt(nodeText, node) || node < 1 || node > kHighestNode)
    return std::nullopt;
  return static_cast<int>(node);
}

std::vector<std::string> DropFileNames(int dropType, int node) {
  const Format& f = kFormats[static_cast<std::size_t>(dropType - 1)];
  auto named = [&f](std::string_view part) {
    return std::string(f.base) + std::string(part) + "." + f.extension;
  };
  if (!f.nodeInName) return {named("")};
  std::vector<std::string> names = {named(std::to_string(node))};
  if (node < 10) return names;
  if (node == 10) names.push_back(named("0"));
  if (node >= 11 && node <= 36)
    names.push_back(named(std::string(1, static_cast<char>('A' + node - 11))));
  char hex[8];
  char* end = std::to_chars(hex, hex + sizeof hex, node, 16).ptr;
  names.push_back(named(UpperText(std::string_view(hex, end))));
  return names;
}

void ApplyDropFile(int dropType, std::string_view content, DropInfo& info) {
  if (auto eof = content.find('\x1a'); eof != std::string_view::npos)
    content = content.substr(0, eof);
  Counters counters;
  auto rule = kRules.begin();
  while (rule != kRules.end() && rule->file != dropType) ++rule;
  int lineNumber = 0;
  while (!content.empty() && rule != kRules.end() && rule->file == dropType) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view()
                                            : content.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, std::min<std::size_t>(line.size(), 255));
    ++lineNumber;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (rule->line != lineNumber) continue;
    std::size_t cut = static_cast<std::size_t>(rule->column - 1);
    line = line.substr(std::min(cut, line.size()));
    ApplyDropLine(dropType, info, counters, line, rule->item);
    ++rule;
  }
}

bool ReadDropFile(std::string directory, int node, DropInfo& info) {
  directory = base::CutTo(directory, 80);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::filesystem::path dir = directory.empty() ? "." : directory;
    for (int row = 1; row <= static_cast<int>(kFormats.size()); ++row) {
      if (info.dropType != 0 && row != info.dropType) continue;
      for (const std::string& name : DropFileNames(row, node)) {
        std::filesystem::path path = base::ResolveName(dir, name);
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored)) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::string content((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
        info.dropType = row;
        ApplyDropFile(row, content, info);
        return true;
      }
    }
    if (directory.empty()) break;
    directory.clear();
  }
  return false;
}

}  // namespace murivane::doorkit
