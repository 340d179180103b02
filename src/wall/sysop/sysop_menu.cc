#include "wall/sysop/sysop_menu.h"

#include <string>
#include <utility>

#include "base/exit.h"
#include "base/pstring.h"
#include "wall/screen/coloured_text.h"
#include "wall/screen/colours.h"
#include "wall/sysop/form_browse.h"
#include "wall/sysop/ibbs_config.h"

namespace murivane::wall {
namespace {

constexpr int kFirstLevelRow = 3;  // the lines screen's level 0
constexpr int kValueColumn = 37;
constexpr int kPromptRow = 17;
constexpr int kQuestionRow = 19;
constexpr int kEchoRow = 9;
constexpr int kAnonymousRow = 11;
constexpr int kDatesRow = 12;
constexpr int kRealNamesRow = 13;
constexpr std::size_t kNameLength = 30;
constexpr std::string_view kNoName = "None";

struct MenuRow {
  char key;
  std::string_view label;
};

// From row 3 down.
constexpr MenuRow kMenuRows[] = {
    {'E', "dit User"},
    {'C', "hange/Delete offensive postings"},
    {'L', "ines per access level"},
    {'D', "ays to keep inactive Users - "},
    {'#', "of days to keep a post     - "},
    {'M', "aximum # of posts          - "},
    {'G', "rafitti Echoing            - "},
    {'B', "BS Signature               - "},
    {'A', "llow Anonymous posts       - "},
    {'S', "how date of posting        - "},
    {'V', "iew real names             - "},
    {'W', "ipe the Wall Clean"},
    {'Q', "uit to Main Menu"},
};

// The settings the sysop types as numbers.
struct NumberEntry {
  char key;
  int row;
  int low;
  int high;
  std::string_view note;  // after the value in the menu, if any
};

constexpr NumberEntry kNumberEntries[] = {
    {'D', 6, 0, 255, "{ 0 = Don't delete for inactivity }"},
    {'#', 7, 0, 255, "{ 0 = Don't delete by date. }"},
    {'M', 8, 1, 1000, ""},
};

const NumberEntry& EntryOf(char key) {
  for (const NumberEntry& e : kNumberEntries)
    if (e.key == key) return e;
  return kNumberEntries[2];
}

int NumberOf(const store::SystemSettings& s, char key) {
  if (key == 'D') return s.keepUserDays;
  if (key == '#') return s.keepPostDays;
  return s.maxPosts;
}

void SetNumber(store::SystemSettings& s, char key, int value) {
  if (key == 'D')
    s.keepUserDays = static_cast<std::uint8_t>(value);
  else if (key == '#')
    s.keepPostDays = static_cast<std::uint8_t>(value);
  else
    s.maxPosts = static_cast<std::int16_t>(value);
}

std::string PadTo(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// "    «K»" with the key in yellow, or all in light gray when dimmed.
void ShowKey(doorkit::DoorKit& kit, char key, bool dimmed) {
  Piece(kit, kLightGray, "    \xAE");
  Piece(kit, dimmed ? kLightGray : kYellow, std::string(1, key));
  Piece(kit, kLightGray, "\xAF");
}

}  // namespace

SysopMenu::SysopMenu(doorkit::DoorKit& kit, store::WallData& wall,
                     std::filesystem::path doorDir, SysopTools tools)
    : kit_(kit),
      wall_(wall),
      doorDir_(std::move(doorDir)),
      tools_(std::move(tools)) {}

void SysopMenu::Run() {
  needsCompaction_ = false;
  Draw();
  for (;;) {
    ShowPrompt();
    if (!Act(kit_.GetKeyFrom("BQEGCLM#ADVSW", true))) break;
  }
  kit_.ShowLine("");
  kit_.ClearScreen();
  if (needsCompaction_) wall_.CompactPosts();
}

void SysopMenu::ShowPrompt() {
  kit_.MoveCursor(1, kPromptRow);
  Piece(kit_, kLightMagenta, ">");
  Piece(kit_, kYellow, "\xAF ");
  kit_.ClearToEnd();
}

// Returns false for Q.
bool SysopMenu::Act(std::uint8_t key) {
  store::SystemSettings& s = wall_.settings;
  const auto changed = [this](const std::function<bool()>& tool) {
    if (tool && tool()) needsCompaction_ = true;
  };
  switch (key) {
    case 'E':
      changed(tools_.editUsers);
      break;
    case 'C':
      changed(tools_.editMessages);
      break;
    case 'B':
      if (tools_.customizeBbsName) tools_.customizeBbsName();
      break;
    case 'L':
      LinesPerLevelScreen();
      break;
    case 'D':
    case '#':
    case 'M':
      EditNumber(static_cast<char>(key));
      return true;
    case 'G':
      ToggleEcho();
      return true;
    case 'A':
      ToggleOption(s.allowAnonymous, kAnonymousRow);
      return true;
    case 'S':
      ToggleOption(s.showDates, kDatesRow);
      return true;
    case 'V':
      ToggleOption(s.showRealNames, kRealNamesRow);
      return true;
    case 'W':
      Wipe();
      return true;
    default:
      return false;
  }
  Draw();  // the other screens took the whole screen
  return true;
}

void SysopMenu::Draw() {
  const store::SystemSettings& s = wall_.settings;
  kit_.ClearScreen();
  const std::pair<int, std::string_view> title[] = {
      {kWhite, "-"},     {kYellow, "="},
      {kLightRed, "> "}, {kCyan, "Murivane Sysop Menu "},
      {kLightRed, "<"},  {kYellow, "="},
      {kWhite, "-"}};
  for (auto [colour, text] : title) Piece(kit_, colour, text);
  kit_.ShowLine("");
  kit_.ShowLine("");
  for (const MenuRow& row : kMenuRows) {
    // Without echoing this BBS's signature goes nowhere: its row looks off.
    const bool dimmed = row.key == 'B' && s.echoOn == 0;
    ShowKey(kit_, row.key, dimmed);
    Piece(kit_, dimmed ? kLightGray : kLightGreen, row.label);
    kit_.SetFore(kRed);
    switch (row.key) {
      case 'D':
      case '#': {
        const std::string value = doorkit::NumText(NumberOf(s, row.key));
        kit_.ShowText(value);
        Piece(kit_, kLightCyan,
              PadTo("", 6 - value.size()) + std::string(EntryOf(row.key).note));
        break;
      }
      case 'M':
        kit_.ShowText(doorkit::NumText(s.maxPosts));
        break;
      case 'G':
        kit_.ShowText(s.echoOn != 0 ? "On " : "Off");
        break;
      case 'B':
        ShowColouredText(kit_, s.ownSignature.bbsName,
                         s.ownSignature.bbsNameColours);
        break;
      case 'A':
        kit_.ShowText(YesNo(s.allowAnonymous));
        break;
      case 'S':
        kit_.ShowText(YesNo(s.showDates));
        break;
      case 'V':
        kit_.ShowText(YesNo(s.showRealNames));
        break;
      default:
        break;
    }
    kit_.ShowLine("");
  }
}

// The value where the menu shows it: D and # padded over their old value,
// M with the rest of the row cleared.
void SysopMenu::ShowNumber(int row, char key) {
  kit_.MoveCursor(kValueColumn, row);
  const std::string value = doorkit::NumText(NumberOf(wall_.settings, key));
  if (key == 'M') {
    kit_.ShowText(value);
    kit_.ClearToEnd();
  } else {
    kit_.ShowText(PadTo(value, 5));
  }
}

void SysopMenu::EditNumber(char key) {
  const NumberEntry& entry = EntryOf(key);
  kit_.ShowText(std::string(1, key));
  kit_.SetColours(kRed, kLightGray);
  ShowNumber(entry.row, key);
  kit_.MoveCursor(kValueColumn, entry.row);
  // An empty entry gives back the current value.
  SetNumber(
      wall_.settings, key,
      kit_.InputNumber(entry.low, entry.high, NumberOf(wall_.settings, key)));
  kit_.SetColours(kRed, 0);
  ShowNumber(entry.row, key);
}

void SysopMenu::ToggleOption(std::uint8_t& option, int row) {
  option = option != 0 ? 0 : 1;
  kit_.SetFore(kRed);
  kit_.MoveCursor(kValueColumn, row);
  kit_.ShowText(option != 0 ? "Yes" : "No ");
}

void SysopMenu::ToggleEcho() {
  store::SystemSettings& s = wall_.settings;
  kit_.SetFore(kRed);
  s.echoOn = s.echoOn != 0 ? 0 : 1;
  kit_.MoveCursor(kValueColumn, kEchoRow);
  if (s.echoOn == 0) {
    kit_.ShowText("Off");
    return;
  }
  kit_.ShowText("On ");
  const std::optional<std::string> text = ReadIbbsConfig(doorDir_);
  const EchoIdentity identity =
      text ? ParseEchoIdentity(*text) : EchoIdentity{};
  // A file without a usable address changes nothing, not even the name:
  // the settings are saved on the way out.
  if (!identity.address) {
    s.echoOn = 0;
    base::EndProgram(kExitNoIbbsConfig);
  }
  // A name the sysop designed is never replaced.
  if (s.ownSignature.bbsName == kNoName) TakeConfigName(identity.bbsName);
  s.ownSignature.address = *identity.address;
}

// The name in cyan, the colour the default signature has.
void SysopMenu::TakeConfigName(const std::string& name) {
  store::BbsSignature& own = wall_.settings.ownSignature;
  own.bbsName = base::CutTo(name, kNameLength);
  own.bbsNameColours.assign(own.bbsName.size(),
                            static_cast<char>(store::kKeepColour));
  if (!own.bbsNameColours.empty()) own.bbsNameColours[0] = kCyan;
}

void SysopMenu::Wipe() {
  kit_.ShowText("W");
  kit_.MoveCursor(1, kQuestionRow);
  Piece(kit_, kLightCyan, "Are you SURE you want to delete EVERYTHING(y/N)? ");
  if (kit_.GetKeyFrom("YN \r", true) == 'Y') {
    kit_.ShowLine("");
    Piece(kit_, kLightRed, "The Wall is now Blank.");
    wall_.RemoveAllPosts();
    needsCompaction_ = true;
    kit_.PauseTenths(20);
  }
  kit_.MoveCursor(1, kQuestionRow);
  kit_.ClearToEnd();
}

void SysopMenu::LinesPerLevelScreen() {
  constexpr int kLevels = 5;
  constexpr int kKeyRow = 11;
  constexpr int kKeyColumn = 15;
  kit_.ClearScreen();
  kit_.SetColours(kLightMagenta, 0);
  kit_.ShowLine("Lines of Grafitti per Access Level ");
  kit_.ShowLine("");
  for (int level = 0; level < kLevels; ++level) {
    ShowKey(kit_, static_cast<char>('1' + level), false);
    Piece(kit_, kCyan,
          "  " +
              PadTo(std::string(
                        store::AccessName(static_cast<std::uint8_t>(level))),
                    10) +
              ": ");
    Piece(kit_, kRed,
          doorkit::NumText(
              wall_.settings.linesPerLevel[static_cast<std::size_t>(level)]));
    kit_.ShowLine("");
  }
  kit_.ShowLine("");
  ShowKey(kit_, 'Q', false);
  Piece(kit_, kCyan, "  Quit to main menu.");
  kit_.ShowLine("");
  kit_.ShowLine("");
  Piece(kit_, kBrown, "Choose one ");
  Piece(kit_, kLightGray, "\xAF");
  Piece(kit_, kLightBlue, "> ");
  for (;;) {
    kit_.SetFore(kWhite);
    kit_.MoveCursor(kKeyColumn, kKeyRow);
    const std::uint8_t key = kit_.GetKeyFrom("12345Q", true);
    kit_.ShowText(doorkit::CharText(key));
    if (key == 'Q') return;
    EditLevelLines(key - '1');
    kit_.MoveCursor(kKeyColumn, kKeyRow);
    kit_.ShowText(" ");
  }
}

void SysopMenu::EditLevelLines(int level) {
  constexpr int kLinesColumn = 22;
  const int row = kFirstLevelRow + level;
  std::uint8_t& lines =
      wall_.settings.linesPerLevel[static_cast<std::size_t>(level)];
  kit_.MoveCursor(kLinesColumn, row);
  kit_.SetColours(kRed, kLightGray);
  kit_.ShowText(doorkit::NumText(lines));
  kit_.ClearToEnd();
  kit_.MoveCursor(kLinesColumn, row);
  lines = static_cast<std::uint8_t>(kit_.InputNumber(1, 20, lines));
  kit_.SetColours(kRed, 0);
  kit_.MoveCursor(kLinesColumn, row);
  kit_.ShowText(doorkit::NumText(lines));
  kit_.ClearToEnd();
}

}  // namespace murivane::wall
