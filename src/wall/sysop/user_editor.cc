#include "wall/sysop/user_editor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/upper_case.h"
#include "doorkit/scan_codes.h"
#include "wall/edit/pickers.h"
#include "wall/screen/coloured_text.h"
#include "wall/sysop/form_browse.h"
#include "wall/sysop/pop_up_list.h"
#include "wall/sysop/user_form.h"

namespace murivane::wall {
namespace {

using namespace std::string_view_literals;
namespace scan = doorkit::scan;
using namespace user_form;
using doorkit::NumText;
using store::UserRecord;

constexpr char kCr = '\r';
constexpr char kEscape = '\x1B';
constexpr int kNumberRow = 3;
constexpr int kRuleRow = 19;
constexpr int kHelpTop = 20;
constexpr int kHelpBottom = 23;
constexpr int kEntryRow = 23;
constexpr int kQuestionRow = 22;
constexpr int kMessageRow = 24;
constexpr int kPopUpBottom = 18;
constexpr int kBlankAfterColour = 9;

// The arrows of each are read besides.
constexpr auto kBrowserKeys = "0123456789ND,.\r\x1B"sv;
constexpr auto kFieldKeys = ",.\r\x1B"sv;
constexpr auto kAnswerKeys = "YN \r"sv;

// What a command key may be: the keys a caller's terminal can send without
// a sequence, and the CP437 letters. Blank, CR and ESC leave the key alone.
constexpr auto kCommandKeyChoices =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ`0123456789-=\\[];,./'~!@#$%^&*()_+|{}:\"<>? "
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89"
    "\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A"
    "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8"
    "\xAD"
    "\r\x1B"sv;

// The field editor and the pop-up lists give the arrows meanings of their
// own; the browser pages like the message editor.
constexpr KeyMove kFieldArrows[] = {
    {scan::kUp, Move::kPrevious}, {scan::kLeft, Move::kPrevious},
    {scan::kDown, Move::kNext},   {scan::kRight, Move::kNext},
    {scan::kHome, Move::kFirst},  {scan::kEnd, Move::kLast}};
constexpr KeyMove kLevelArrows[] = {{scan::kDown, Move::kNext},
                                    {scan::kUp, Move::kPrevious}};
constexpr KeyMove kColourArrows[] = {{scan::kDown, Move::kNext},
                                     {scan::kRight, Move::kNext},
                                     {scan::kUp, Move::kPrevious},
                                     {scan::kLeft, Move::kPrevious}};

class UserEditor {
 public:
  UserEditor(doorkit::DoorKit& kit, store::WallData& wall,
             const std::function<void(UserRecord&)>& customizeSignature)
      : kit_(kit), wall_(wall), customizeSignature_(customizeSignature) {}

  bool Run();

 private:
  // The screen.
  void DrawScreen();
  void DrawHelp();
  void ClearRows(int first, int last);
  void ShowUser(int n);
  void ShowCurrent();
  void ShowField(const UserRecord& u, int field);
  void Highlight(const UserRecord& u, int field);
  void Refuse(std::string_view message);

  // The browser.
  void ManualEntry(std::uint8_t digit);
  void Delete();
  void NameSearch();
  std::optional<int> NextMatch(int from, const std::string& text);

  // Reads the lists again when other programs changed them, staying on the
  // same user.
  void Refresh();

  // The field editor.
  void EditFields();
  bool Store(const UserRecord& before, const UserRecord& after);
  void EditField(UserRecord& u, int field, std::int16_t openedLastRead);
  void EditName(UserRecord& u);
  void EditSignature(UserRecord& u);
  void EditLastOn(UserRecord& u);
  void EditAccess(UserRecord& u);
  void EditKey(UserRecord& u, int field, std::uint8_t& key);
  void EditColour(int field, std::uint8_t& colour, int count);
  void EditLastRead(UserRecord& u, std::int16_t openedLastRead);

  doorkit::DoorKit& kit_;
  store::WallData& wall_;
  const std::function<void(UserRecord&)>& customizeSignature_;
  int current_ = 1;
  bool changed_ = false;
};

bool UserEditor::Run() {
  if (wall_.userCount() == 0) return false;
  DrawScreen();
  for (;;) {
    Refresh();
    if (wall_.userCount() == 0) return changed_;
    ShowCurrent();
    const doorkit::Key key =
        kit_.GetKeyOrExtended(kBrowserKeys, true, ScansOf(kBrowseArrows));
    if (key.Is(kEscape)) return changed_;
    if (!key.extended && std::isdigit(key.code)) {
      ManualEntry(key.code);
    } else if (key.Is(kCr)) {
      EditFields();
    } else if (key.Is('D')) {
      Delete();
      // Only a session without a record of its own can empty the list.
      if (wall_.userCount() == 0) return changed_;
    } else if (key.Is('N')) {
      NameSearch();
    } else if (std::optional<Move> move = MoveForKey(key, kBrowseArrows)) {
      current_ = Moved(*move, current_, 1, wall_.userCount());
    }
  }
}

void UserEditor::Refresh() {
  const UserRecord* shown = wall_.UserAt(current_);
  const std::string name = shown != nullptr ? shown->name : "";
  if (!wall_.Refresh()) return;
  if (int n = wall_.FindUser(name)) current_ = n;
  current_ = std::clamp(current_, 1, std::max(wall_.userCount(), 1));
  DrawHelp();  // the count of users may have changed
}

void UserEditor::DrawScreen() {
  ShowFormHeading(kit_, 27, "  Murivane - ", "User Editor");
  kit_.SetFore(5);
  kit_.ShowLine("User #");
  kit_.ShowLine("");
  kit_.SetFore(6);
  for (const FieldPlace& f : kFields) kit_.ShowLine(f.label);
  kit_.MoveCursor(1, kRuleRow);
  ShowRule(kit_);
  DrawHelp();
}

void UserEditor::DrawHelp() {
  struct Piece {
    int colour;
    std::string_view text;
  };
  constexpr Piece kCommands[] = {{3, " or by manual entry.  Press '"},
                                 {12, "N"},
                                 {3, "' for a Name seach, '"},
                                 {12, "D"},
                                 {3, "' to Delete a User,"}};
  constexpr Piece kLeaving[] = {{12, " ENTER"},
                                {3, " to Edit a User, or press "},
                                {12, "ESC."},
                                {3, " to Quit."}};
  ClearRows(kHelpTop, kHelpBottom);
  kit_.MoveCursor(1, kHelpTop);
  kit_.SetFore(3);
  kit_.ShowLine(" There are currently " + NumText(wall_.userCount()) +
                " users.  Select one using arrow keys(or '.' & ','),");
  for (std::span<const Piece> row :
       {std::span<const Piece>(kCommands), std::span<const Piece>(kLeaving)}) {
    for (const Piece& p : row) {
      kit_.SetFore(p.colour);
      kit_.ShowText(p.text);
    }
    kit_.ShowLine("");
  }
  kit_.SetFore(3);
  kit_.ShowText(" :");
}

void UserEditor::ClearRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    kit_.MoveCursor(1, row);
    kit_.ClearToEnd();
  }
}

void UserEditor::ShowUser(int n) {
  kit_.SetFore(5);
  kit_.MoveCursor(7, kNumberRow);
  kit_.ShowText(NumText(n));
  kit_.ClearToEnd();
  const UserRecord& u = *wall_.UserAt(n);
  for (int field = 1; field <= kFieldCount; ++field) ShowField(u, field);
}

void UserEditor::ShowCurrent() {
  ShowUser(current_);
  kit_.SetFore(11);
  kit_.MoveCursor(4, kEntryRow);
  kit_.ShowText(NumText(current_));
  kit_.ClearToEnd();
  kit_.MoveCursor(4, kEntryRow);
}

void UserEditor::ShowField(const UserRecord& u, int field) {
  const FieldPlace& at = PlaceOf(field);
  kit_.SetFore(14);
  kit_.MoveCursor(at.column, at.row);
  if (field == kSignature) {
    ShowColouredText(kit_, u.signature, u.signatureColours);
    kit_.SetColours(3, 0);
  } else {
    kit_.ShowText(FieldText(u, field));
  }
  kit_.ClearToEnd();
}

// The field as an input field, with the cursor on its first character.
void UserEditor::Highlight(const UserRecord& u, int field) {
  const FieldPlace& at = PlaceOf(field);
  kit_.SetColours(1, 7);
  kit_.MoveCursor(at.column, at.row);
  kit_.ShowText(FieldText(u, field));
  kit_.ClearToEnd();
  kit_.MoveCursor(at.column, at.row);
}

void UserEditor::Refuse(std::string_view message) {
  kit_.SetColours(12, 0);
  kit_.MoveCursor(2, kMessageRow);
  kit_.ShowText(message);
  kit_.ClearToEnd();
  kit_.PauseTenths(20);
  kit_.MoveCursor(2, kMessageRow);
  kit_.ClearToEnd();
}

void UserEditor::ManualEntry(std::uint8_t digit) {
  std::string text(1, static_cast<char>(digit));
  kit_.InputLine(text, 5, true, false, true);
  const std::optional<int> n = WholeNumber(text);
  if (n && *n >= 1 && *n <= wall_.userCount()) current_ = *n;
}

// The record of the session's own user stays: the session writes it back
// when it ends.
void UserEditor::Delete() {
  if (current_ == wall_.CurrentUserNumber()) {
    Refuse("You can't delete your own record while you are using it.");
    return;
  }
  const std::string name = wall_.UserAt(current_)->name;
  kit_.SetFore(9);
  kit_.MoveCursor(2, kMessageRow);
  kit_.ShowText("Are you sure you want do delete " + name + "(y/N)? ");
  kit_.ClearToEnd();
  if (kit_.GetKeyFrom(kAnswerKeys, true) == 'Y') {
    kit_.MoveCursor(2, kMessageRow);
    kit_.ClearToEnd();
    kit_.SetFore(12);
    if (!wall_.RemoveUser(name)) {
      Refuse("That user is no longer on the wall.");
      return;
    }
    kit_.ShowText(name + " Deleted.");
    current_ = std::max(current_ - 1, 1);
    kit_.PauseTenths(20);
    changed_ = true;
    DrawHelp();  // the count of users has changed
  }
  kit_.MoveCursor(2, kMessageRow);
  kit_.ClearToEnd();
}

void UserEditor::NameSearch() {
  kit_.SetFore(3);
  ClearRows(kHelpTop, kHelpBottom);
  kit_.MoveCursor(1, kHelpTop);
  kit_.ShowLine(" Enter the name(or partial string) you want to search for.");
  kit_.ShowText(" : ");
  kit_.SetFore(15);
  std::string text;
  kit_.InputLine(text, 30, false, false, false);
  text = base::UpperCase(text);
  for (std::optional<int> i = NextMatch(1, text); i;
       i = NextMatch(*i + 1, text)) {
    ShowUser(*i);
    kit_.SetFore(2);
    kit_.MoveCursor(1, kQuestionRow);
    kit_.ShowText(" Is this the user you want(Y/n)? ");
    if (kit_.GetKeyFrom(kAnswerKeys, true) != 'N') {
      current_ = *i;
      DrawHelp();
      return;
    }
  }
  kit_.SetFore(12);
  kit_.MoveCursor(1, kQuestionRow);
  kit_.ShowText(" No More Matches.");
  kit_.ClearToEnd();
  kit_.PauseTenths(30);
  kit_.SetFore(3);
  DrawHelp();
}

// The first user from `from` on whose name or signature holds `text`
// (upper-cased on both sides).
std::optional<int> UserEditor::NextMatch(int from, const std::string& text) {
  for (int i = from; i <= wall_.userCount(); ++i) {
    const UserRecord& u = *wall_.UserAt(i);
    if (base::UpperCase(u.name).find(text) != std::string::npos ||
        base::UpperCase(u.signature).find(text) != std::string::npos)
      return i;
  }
  return std::nullopt;
}

// Each changed field is written at once, over what the file holds for the
// user then.
void UserEditor::EditFields() {
  UserRecord u = *wall_.UserAt(current_);
  const std::int16_t openedLastRead = u.lastRead;
  int field = kName;
  for (;;) {
    const FieldPlace& at = PlaceOf(field);
    kit_.MoveCursor(at.column, at.row);
    const doorkit::Key key =
        kit_.GetKeyOrExtended(kFieldKeys, true, ScansOf(kFieldArrows));
    if (key.Is(kEscape)) return;
    if (key.Is(kCr)) {
      const UserRecord before = u;
      EditField(u, field, openedLastRead);
      if (u != before && !Store(before, u)) return;
      kit_.SetColours(14, 0);
      ShowField(u, field);
    } else if (std::optional<Move> move = MoveForKey(key, kFieldArrows)) {
      field = Moved(*move, field, 1, kFieldCount);
    }
  }
}

bool UserEditor::Store(const UserRecord& before, const UserRecord& after) {
  if (!wall_.ChangeUser(before, after)) {
    Refuse("That user is no longer on the wall.");
    return false;
  }
  changed_ = true;
  if (int n = wall_.FindUser(after.name)) current_ = n;
  return true;
}

void UserEditor::EditField(UserRecord& u, int field,
                           std::int16_t openedLastRead) {
  switch (field) {
    case kName:
      return EditName(u);
    case kSignature:
      return EditSignature(u);
    case kLastOn:
      return EditLastOn(u);
    case kAccess:
      return EditAccess(u);
    case kForeKey:
      return EditKey(u, field, u.foreKey);
    case kBackKey:
      return EditKey(u, field, u.backKey);
    case kSpecialKey:
      return EditKey(u, field, u.specialKey);
    case kDefaultFore:
      return EditColour(field, u.defaultFore, 16);
    case kDefaultBack:
      return EditColour(field, u.defaultBack, 8);
    case kShowDates:
      u.showDates = u.showDates ? 0 : 1;
      return;
    case kShowAddress:
      u.showAddress = u.showAddress ? 0 : 1;
      return;
    case kLastRead:
      return EditLastRead(u, openedLastRead);
  }
}

// Callers are found by their exact name, so two users may not share one.
void UserEditor::EditName(UserRecord& u) {
  Highlight(u, kName);
  std::string text = u.name;
  kit_.InputLine(text, 30, false, false, false);
  if (text.empty() || text == u.name) return;
  const bool taken =
      std::any_of(wall_.users.begin(), wall_.users.end(),
                  [&](const UserRecord& other) { return other.name == text; });
  if (taken) {
    Refuse("Another user already has that name.");
    return;
  }
  u.name = text;
}

void UserEditor::EditSignature(UserRecord& u) {
  kit_.SaveRegion(1, 1, doorkit::kScreenColumns, kMessageRow);
  customizeSignature_(u);
  kit_.RestoreRegion();
}

void UserEditor::EditLastOn(UserRecord& u) {
  Highlight(u, kLastOn);
  std::string text = DateText(u.lastOn);
  kit_.InputLine(text, 30, false, false, false);
  if (text.empty()) return;
  if (std::optional<store::StoredDate> date = ReadDate(text)) u.lastOn = *date;
}

void UserEditor::EditAccess(UserRecord& u) {
  static const std::array<std::string_view, 7> kLevels = LevelNames();
  PopUpList(kit_, {66, 12, kPopUpBottom}, kLevels, kLevelArrows, u.access,
            [&](int level) {
              u.access = static_cast<std::uint8_t>(level);
              kit_.SetColours(14, 0);
              ShowField(u, kAccess);
            });
}

void UserEditor::EditKey(UserRecord& u, int field, std::uint8_t& key) {
  Highlight(u, field);
  const std::uint8_t typed = kit_.GetKeyFrom(kCommandKeyChoices, true);
  if (typed != ' ' && typed != kCr && typed != kEscape) key = typed;
}

// The form's row 12 lies beside the list, so the name is followed by
// blanks instead of clearing the row.
void UserEditor::EditColour(int field, std::uint8_t& colour, int count) {
  const FieldPlace& at = PlaceOf(field);
  const int top = kPopUpBottom - count + 1;
  PopUpList(kit_, {64, top, kPopUpBottom},
            std::span(kColourNames).first(static_cast<std::size_t>(count)),
            kColourArrows, colour, [&](int chosen) {
              colour = static_cast<std::uint8_t>(chosen);
              kit_.SetColours(14, 0);
              kit_.MoveCursor(at.column, at.row);
              kit_.ShowText(std::string(ColourName(chosen)) +
                            doorkit::Spaces(kBlankAfterColour));
            });
}

// LastRead counts posts from 1; a wall without posts leaves nothing to
// choose from.
void UserEditor::EditLastRead(UserRecord& u, std::int16_t openedLastRead) {
  const int posts = wall_.postCount();
  if (posts == 0) {
    Refuse("There are no posts on the wall.");
    return;
  }
  Highlight(u, kLastRead);
  if (u.lastRead > posts) u.lastRead = static_cast<std::int16_t>(posts);
  const std::int32_t value = kit_.InputNumber(1, posts, openedLastRead);
  if (value != u.lastRead) u.lastRead = static_cast<std::int16_t>(value);
}

}  // namespace

bool RunUserEditor(
    doorkit::DoorKit& kit, store::WallData& wall,
    const std::function<void(store::UserRecord&)>& customizeSignature) {
  return UserEditor(kit, wall, customizeSignature).Run();
}

}  // namespace murivane::wall
