#include "wall/settings/preferences.h"

#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "wall/edit/pickers.h"
#include "wall/screen/colours.h"

namespace murivane::wall {
namespace {

constexpr int kFirstOptionRow = 4;
constexpr int kValueColumn = 38;
constexpr int kAnswerColumn = 15;  // just after "Choose one »> "
constexpr char kEscape = '\x1B';
constexpr std::string_view kColourKeys = "ABCDEFGHIJKLMNOP";

enum class Field {
  kForeKey,
  kBackKey,
  kSpecialKey,
  kDefaultFore,
  kDefaultBack,
  kShowDates,
  kShowAddress,
};

struct FieldTexts {
  std::string_view label;
  std::string_view keyPrompt;  // line mode, for the command keys
};

// By Field.
constexpr FieldTexts kFieldTexts[] = {
    {"  Foreground color selector:  ",
     "Choose the character you want as your new ForeGround Key: "},
    {"  Background color selector:  ",
     "Choose the character you want as your new BackGround Key: "},
    {"  Special character selector: ",
     "Choose the character you want as your new Special Character Key: "},
    {"  Default foreground color:   ", ""},
    {"  Default background color:   ", ""},
    {"  Show dates of Posts:        ", ""},
    {"  Show Net Address of Posts:  ", ""},
};

const FieldTexts& TextsOf(Field f) {
  return kFieldTexts[static_cast<std::size_t>(f)];
}

bool IsCommandKey(Field f) { return f <= Field::kSpecialKey; }

// The options in the order they are numbered: the dates option only when
// the wall may show dates, the net-address option only while echoing, so
// that the numbers on the screen have no gaps.
std::vector<Field> Offered(const store::SystemSettings& settings) {
  std::vector<Field> fields = {Field::kForeKey, Field::kBackKey,
                               Field::kSpecialKey, Field::kDefaultFore,
                               Field::kDefaultBack};
  if (settings.showDates != 0) fields.push_back(Field::kShowDates);
  if (settings.echoOn != 0) fields.push_back(Field::kShowAddress);
  return fields;
}

// The record's byte for a field; const for a const record.
template <class User>
auto& Slot(User& user, Field f) {
  switch (f) {
    case Field::kForeKey:
      return user.foreKey;
    case Field::kBackKey:
      return user.backKey;
    case Field::kSpecialKey:
      return user.specialKey;
    case Field::kDefaultFore:
      return user.defaultFore;
    case Field::kDefaultBack:
      return user.defaultBack;
    case Field::kShowDates:
      return user.showDates;
    case Field::kShowAddress:
      break;
  }
  return user.showAddress;
}

std::string ValueText(const store::UserRecord& user, Field f) {
  const std::uint8_t value = Slot(user, f);
  if (IsCommandKey(f)) return doorkit::CharText(value);
  if (f == Field::kDefaultFore || f == Field::kDefaultBack)
    return PaddedColourName(value);
  return value != 0 ? "Yes" : "No ";
}

void LineEnds(doorkit::DoorKit& kit, int n) {
  for (int i = 0; i < n; ++i) kit.ShowLine("");
}

char Digit(std::size_t index) { return static_cast<char>('1' + index); }

void ShowOption(doorkit::DoorKit& kit, char key, std::string_view label,
                std::string_view value) {
  Piece(kit, kLightGray, "    \xAE");
  Piece(kit, kYellow, std::string(1, key));
  Piece(kit, kLightGray, "\xAF");
  Piece(kit, kCyan, label);
  Piece(kit, kLightBlue, value);
  kit.ShowLine("");
}

void ShowHeading(doorkit::DoorKit& kit) {
  Piece(kit, kMagenta,
        "Select the command characters you wish to use to change ");
  Piece(kit, kCyan, "ForeGround, ");
  Piece(kit, kMagenta, "and ");
  kit.ShowLine("");
  kit.SetColours(kBlack, kBrown);
  kit.ShowText("BackGround");
  kit.SetColours(kMagenta, kBlack);
  kit.ShowText(" colors and to add ");
  Piece(kit, kLightRed, "\xAE");
  Piece(kit, kMagenta, "Special Characters");
  Piece(kit, kLightRed, "\xAF");
  Piece(kit, kMagenta, " to your grafitti.");
  LineEnds(kit, 2);
}

// Draws the screen; returns the row of the prompt.
int DrawPreferences(doorkit::DoorKit& kit, const store::UserRecord& user,
                    const std::vector<Field>& offered) {
  LineEnds(kit, 2);
  kit.ClearScreen();
  kit.SetColours(kMagenta, kBlack);
  ShowHeading(kit);
  for (std::size_t i = 0; i < offered.size(); ++i)
    ShowOption(kit, Digit(i), TextsOf(offered[i]).label,
               ValueText(user, offered[i]));
  ShowOption(kit, 'Q', "  Quit to main menu.", "");
  kit.ShowLine("");
  Piece(kit, kBrown, "Choose one ");
  Piece(kit, kLightGray, "\xAF");
  Piece(kit, kLightBlue, "> ");
  return kit.CursorRow();
}

// A new command key: any character but the terminal controls, which would
// act on the caller's terminal wherever the key is shown; an extended key is
// no character either. Refused keys beep.
std::uint8_t ReadCommandKey(doorkit::DoorKit& kit) {
  for (;;) {
    const doorkit::Key key = kit.GetKey();
    if (!key.extended && !base::IsTerminalControl(key.code)) return key.code;
    kit.Beep();
  }
}

// Changes one field; full-screen sessions read a new key where its value
// stands.
void Change(doorkit::DoorKit& kit, store::UserRecord& user, Field f, int row) {
  std::uint8_t& slot = Slot(user, f);
  if (IsCommandKey(f)) {
    if (kit.session().FullScreen()) {
      kit.MoveCursor(kValueColumn, row);
    } else {
      LineEnds(kit, 2);
      kit.ShowText(TextsOf(f).keyPrompt);
    }
    slot = ReadCommandKey(kit);
    return;
  }
  if (f == Field::kShowDates || f == Field::kShowAddress) {
    slot = slot != 0 ? 0 : 1;
    return;
  }
  const int choice = ChooseDefaultColour(kit, f == Field::kDefaultFore);
  if (choice != kNoColourChosen) slot = static_cast<std::uint8_t>(choice);
}

void ShowChange(doorkit::DoorKit& kit, const store::UserRecord& user,
                const store::SystemSettings& settings, Field f, int row) {
  if (!kit.session().FullScreen()) {
    ShowPreferencesList(kit, user, settings);
    return;
  }
  if (!IsCommandKey(f)) kit.SetFore(kLightBlue);
  kit.MoveCursor(kValueColumn, row);
  kit.ShowText(ValueText(user, f));
}

}  // namespace

std::string PaddedColourName(int colour) {
  std::string name(kColourNames[static_cast<std::size_t>(colour & 15)]);
  name.resize(12, ' ');
  return name;
}

void UserPreferences(doorkit::DoorKit& kit, store::UserRecord& user,
                     const store::SystemSettings& settings) {
  const std::vector<Field> offered = Offered(settings);
  const int promptRow = DrawPreferences(kit, user, offered);
  for (;;) {
    kit.SetFore(kWhite);
    if (kit.session().FullScreen()) {
      kit.MoveCursor(kAnswerColumn, promptRow);
      kit.ShowText(" ");
      kit.MoveCursor(kAnswerColumn, promptRow);
    }
    const std::uint8_t key = kit.GetKeyFrom("1234567Q", true);
    kit.ShowText(doorkit::CharText(key));
    if (key == 'Q') break;
    const auto index = static_cast<std::size_t>(key - '1');
    if (index >= offered.size()) {
      kit.Beep();  // an option that is not offered
      continue;
    }
    const int row = kFirstOptionRow + static_cast<int>(index);
    Change(kit, user, offered[index], row);
    ShowChange(kit, user, settings, offered[index], row);
  }
  LineEnds(kit, 2);
}

int ChooseDefaultColour(doorkit::DoorKit& kit, bool foreground) {
  // The menu takes the rows below the caller's answer.
  const int answerRow = kit.CursorRow();
  const int count = foreground ? 16 : 8;
  kit.SetFore(kWhite);
  LineEnds(kit, 2);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 4 == 0) LineEnds(kit, 1);
    kit.MoveCursor((i % 4) * 20 + 2, kit.CursorRow());
    Piece(kit, kWhite,
          doorkit::CharText(static_cast<std::uint8_t>('A' + i)) + " - ");
    Piece(kit, i == 0 ? kDarkGray : i, PaddedColourName(i));
  }
  kit.SetColours(kMagenta, kBlack);
  LineEnds(kit, 2);
  kit.ShowText(foreground ? "Choose a Default Foreground - "
                          : "Choose a Default Background - ");
  std::string allowed(kColourKeys.substr(0, static_cast<std::size_t>(count)));
  allowed += kEscape;
  const std::uint8_t key = kit.GetKeyFrom(allowed, true);
  if (kit.session().FullScreen()) {
    for (int row = answerRow + 1; row <= answerRow + 7; ++row) {
      kit.MoveCursor(1, row);
      kit.ClearToEnd();
    }
  } else {
    LineEnds(kit, 2);
  }
  return key == kEscape ? kNoColourChosen : key - 'A';
}

void ShowPreferencesList(doorkit::DoorKit& kit, const store::UserRecord& user,
                         const store::SystemSettings& settings) {
  const std::vector<Field> offered = Offered(settings);
  LineEnds(kit, 2);
  for (std::size_t i = 0; i < offered.size(); ++i)
    kit.ShowLine(std::string("    <") + Digit(i) + ">" +
                 std::string(TextsOf(offered[i]).label) +
                 ValueText(user, offered[i]));
  kit.ShowLine("");
  kit.ShowLine("    <Q>  Quit to main menu.");
  kit.ShowLine("");
  kit.ShowText("Choose one >> ");
}

}  // namespace murivane::wall
