// The message editor: one post at a time on a fixed form, with its number,
// date, author, signature, anonymity and text, and a one-key command line.
#include "wall/sysop/message_editor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "wall/page/footer.h"
#include "wall/screen/coloured_text.h"
#include "wall/screen/colours.h"
#include "wall/sysop/form_browse.h"

namespace murivane::wall {
namespace {

using namespace std::string_view_literals;

constexpr int kTextTop = 9;
constexpr int kTextRows = 10;
constexpr int kSeparatorRow = 19;
constexpr int kPromptRow = 23;
constexpr int kQuestionRow = 24;
constexpr std::uint8_t kEsc = 27;
// The keys of the command line; the arrows are read besides.
constexpr std::string_view kCommandKeys = "0123456789ADRTM,.\x1B\r"sv;

enum Field { kAuthor = 1, kSignature, kAnonymous, kText, kMore };

// D deletes the post; R and T also demote its author.
struct Deletion {
  char key;
  std::string_view question;
  std::optional<std::uint8_t> demoteTo;
};
constexpr Deletion kDeletions[] = {
    {'D', "", std::nullopt},
    {'R', " and set the author's access to Read Only", store::kReadOnly},
    {'T', " and set the author's access to Twit", store::kTwit},
};

struct HelpPiece {
  int colour;
  std::string_view text;
  bool lineEnd;
};
// The help rows under the count of messages.
constexpr HelpPiece kHelp[] = {
    {12, " D", false},
    {3, " = Delete Message, ", false},
    {12, "T", false},
    {3, " = Delete/TWIT the Author, ", false},
    {12, "R", false},
    {3, " = Deletes/READ-ONLY", true},
    {3, " the Author, ", false},
    {12, "A", false},
    {3, " = Toggle Anonymous, ", false},
    {12, "ENTER", false},
    {3, " edits, or press ", false},
    {12, "ESC.", false},
    {3, " to Quit.", true},
    {3, " :", false},
};

constexpr std::string_view kFieldLabels[] = {
    "  Author:", "  Signature:", "  Anonymous:", "  Message Text - "};

class MessageEditor {
 public:
  MessageEditor(doorkit::DoorKit& kit, store::WallData& wall,
                const std::function<void(int)>& editText)
      : kit_(kit), wall_(wall), editText_(editText) {}

  bool Run();

 private:
  void ShowBlankWall();
  void DrawScreen();
  void ShowPost();
  void ShowPostField(int field);
  void ShowAuthor(const store::PostHeader& post);
  void ShowSignature(const store::PostHeader& post);
  void ShowLines(int skip);
  void Gone();
  void ShowMoreMark();
  doorkit::Key Prompt();
  void Answer(doorkit::Key key);
  void ManualEntry(std::uint8_t digit);
  void EditText();
  void ToggleAnonymous();
  void ShowMore();
  void Delete(const Deletion& how);

  // Only a number inside the user list names an author.
  store::UserRecord* Author(const store::PostHeader& post) {
    if (post.author < 1 || post.author > wall_.userCount()) return nullptr;
    return wall_.UserAt(post.author);
  }

  doorkit::DoorKit& kit_;
  store::WallData& wall_;
  const std::function<void(int)>& editText_;
  int current_ = 1;
  // The post on the screen as it was read; the changes find it again by it.
  store::PostRef post_;
  bool skipShow_ = false;  // the post on the screen is still right
  bool changed_ = false;
};

bool MessageEditor::Run() {
  if (wall_.posts.empty()) {
    ShowBlankWall();
    return false;
  }
  DrawScreen();
  while (!wall_.posts.empty()) {
    if (!skipShow_) ShowPost();
    skipShow_ = false;
    if (post_.number == 0) break;  // emptied meanwhile by another node
    const doorkit::Key key = Prompt();
    if (key.Is(kEsc)) break;
    Answer(key);
  }
  return changed_;
}

void MessageEditor::ShowBlankWall() {
  kit_.ShowLine("");
  Piece(kit_, 15, "-");
  Piece(kit_, 14, "=");
  Piece(kit_, 13, "> ");
  kit_.SetFore(12);
  kit_.ShowLine("The Wall is Blank, There is NOTHING to Change/Delete.");
  kit_.PauseTenths(30);
}

void MessageEditor::DrawScreen() {
  ShowFormHeading(kit_, 21, "Murivane - ", "Message Editor/Killer");
  kit_.SetFore(5);
  kit_.ShowLine("Message #       written on");
  kit_.ShowLine("");
  kit_.SetFore(6);
  for (std::string_view label : kFieldLabels) kit_.ShowLine(label);
  kit_.MoveCursor(1, kSeparatorRow);
  ShowRule(kit_);
  kit_.ShowLine("");
  kit_.SetFore(3);
  kit_.ShowLine(" There are " + doorkit::NumText(wall_.postCount()) +
                " messages.  Select one using the arrow keys, or manual "
                "entry.");
  for (const HelpPiece& piece : kHelp) {
    Piece(kit_, piece.colour, piece.text);
    if (piece.lineEnd) kit_.ShowLine("");
  }
}

// The post is read afresh each time, so that what the sysop acts on is
// what the files hold.
void MessageEditor::ShowPost() {
  post_ = wall_.RefOf(current_);
  // The post shown last may have been deleted elsewhere: the one now last
  // takes its place.
  if (post_.number == 0 && wall_.postCount() > 0)
    post_ = wall_.RefOf(wall_.postCount());
  if (post_.number == 0) return;
  current_ = post_.number;
  const store::PostHeader& post = post_.header;
  kit_.SetFore(5);
  kit_.MoveCursor(11, 3);
  // Blanks behind the number wipe out a longer one shown before.
  std::string number = doorkit::NumText(current_);
  number.resize(std::max<std::size_t>(number.size(), 5), ' ');
  kit_.ShowText(number);
  kit_.MoveCursor(28, 3);
  kit_.ShowText(ShortDateText(post.date));
  kit_.ClearToEnd();
  for (int field = kAuthor; field <= kText; ++field) ShowPostField(field);
}

void MessageEditor::ShowPostField(int field) {
  const store::PostHeader& post = post_.header;
  kit_.SetFore(14);
  switch (field) {
    case kAuthor:
      kit_.MoveCursor(11, 5);
      ShowAuthor(post);
      break;
    case kSignature:
      kit_.MoveCursor(14, 6);
      ShowSignature(post);
      break;
    case kAnonymous:
      kit_.MoveCursor(14, 7);
      kit_.ShowText(YesNo(post.anonymous));
      break;
    case kText:
      ShowLines(0);
      break;
    case kMore:
      ShowLines(kTextRows);
      break;
  }
  kit_.ClearToEnd();
}

// The author's real name, and for a post from another BBS where it came
// from.
void MessageEditor::ShowAuthor(const store::PostHeader& post) {
  const store::UserRecord* author = Author(post);
  kit_.ShowText(author != nullptr ? author->name : "Unknown");
  const store::SystemSettings& settings = wall_.settings;
  if (settings.echoOn != 1 ||
      store::SameAddress(post.origin, settings.ownSignature.address))
    return;
  kit_.SetColours(3, 0);
  kit_.ShowText(" @ ");
  if (const store::BbsSignature* sig = wall_.FindSignature(post.origin))
    ShowColouredText(kit_, sig->bbsName, sig->bbsNameColours);
  else
    kit_.ShowText(AddressText(post.origin));
}

// Shown for anonymous posts too: the sysop sees who wrote them.
void MessageEditor::ShowSignature(const store::PostHeader& post) {
  if (const store::UserRecord* author = Author(post))
    ShowColouredText(kit_, author->signature, author->signatureColours);
  kit_.SetColours(3, 0);
}

// Ten rows of text from line `skip` + 1 of the post on; the rows the post
// does not fill are cleared.
void MessageEditor::ShowLines(int skip) {
  kit_.SetColours(15, 0);
  kit_.MoveCursor(3, kSeparatorRow);
  kit_.ShowText(std::string(6, '\xC4'));
  const int lineCount = static_cast<int>(post_.lines.size());
  if (lineCount > kTextRows) ShowMoreMark();
  const int shown = std::clamp(lineCount - skip, 0, kTextRows);
  for (int i = 0; i < kTextRows; ++i) {
    kit_.MoveCursor(3, kTextTop + i);
    kit_.ClearToEnd();
    if (i < shown) {
      const store::PostLine& line =
          post_.lines[static_cast<std::size_t>(skip + i)];
      ShowColouredText(kit_, line.text, line.colours);
    }
    kit_.ShowLine("");
  }
  kit_.MoveCursor(79, kit_.CursorRow() - 1);
  kit_.SetColours(3, 0);
}

void MessageEditor::ShowMoreMark() {
  kit_.MoveCursor(3, kSeparatorRow);
  Piece(kit_, 14, "<");
  Piece(kit_, 2, "M");
  Piece(kit_, 14, ">");
  Piece(kit_, 2, "ore");
}

doorkit::Key MessageEditor::Prompt() {
  kit_.SetFore(11);
  kit_.MoveCursor(4, kPromptRow);
  kit_.ShowText(doorkit::NumText(current_));
  kit_.ClearToEnd();
  kit_.MoveCursor(4, kPromptRow);
  return kit_.GetKeyOrExtended(kCommandKeys, true, ScansOf(kBrowseArrows));
}

void MessageEditor::Answer(doorkit::Key key) {
  if (std::optional<Move> move = MoveForKey(key, kBrowseArrows)) {
    current_ = Moved(*move, current_, 1, wall_.postCount());
    return;
  }
  if (key.extended) return;
  if (key.code >= '0' && key.code <= '9') {
    ManualEntry(key.code);
    return;
  }
  switch (key.code) {
    case '\r':
      EditText();
      return;
    case 'A':
      ToggleAnonymous();
      return;
    case 'M':
      ShowMore();
      return;
    default:
      for (const Deletion& how : kDeletions)
        if (how.key == key.code) Delete(how);
  }
}

// A post number typed in, starting with the digit already read; anything
// but a number of a post leaves the current post as it is.
void MessageEditor::ManualEntry(std::uint8_t digit) {
  std::string entry(1, static_cast<char>(digit));
  kit_.InputLine(entry, 5, true, false, true);
  const std::optional<int> n = WholeNumber(entry);
  if (n && *n >= 1 && *n <= wall_.postCount()) current_ = *n;
}

void MessageEditor::EditText() {
  editText_(current_);
  changed_ = true;
  DrawScreen();
}

void MessageEditor::ToggleAnonymous() {
  if (!wall_.SetAnonymous(post_, post_.header.anonymous == 0)) {
    Gone();
    return;
  }
  post_.header.anonymous =
      static_cast<std::uint8_t>(post_.header.anonymous == 0);
  ShowPostField(kAnonymous);
  skipShow_ = true;
  changed_ = true;
}

// Another node deleted the post (or the sysop's own edit on another node
// changed it) after it was shown.
void MessageEditor::Gone() {
  kit_.SetFore(12);
  kit_.MoveCursor(2, kQuestionRow);
  kit_.ShowText("That message is no longer on the wall.");
  kit_.ClearToEnd();
  kit_.PauseTenths(20);
  kit_.MoveCursor(2, kQuestionRow);
  kit_.ClearToEnd();
}

void MessageEditor::ShowMore() {
  if (static_cast<int>(post_.lines.size()) <= kTextRows) {
    kit_.Beep();
    return;
  }
  ShowPostField(kMore);
  skipShow_ = true;
}

// The author is demoted only when the post names a user, and never when
// the author is the sysop himself: his post goes, his access stays.
void MessageEditor::Delete(const Deletion& how) {
  kit_.SetFore(9);
  kit_.MoveCursor(2, kQuestionRow);
  kit_.ShowText("Delete this message" + std::string(how.question) + "(y/N)? ");
  kit_.ClearToEnd();
  if (kit_.GetKeyFrom("YN \r", true) == 'Y') {
    kit_.MoveCursor(2, kQuestionRow);
    kit_.ClearToEnd();
    const store::UserRecord* me = wall_.CurrentUser();
    const bool own =  // for the row 24 text only
        how.demoteTo && me != nullptr && post_.authorName == me->name;
    // The store keeps the session's own caller as he is.
    if (!wall_.RemovePost(post_, how.demoteTo)) {
      Gone();
      return;
    }
    kit_.SetFore(12);
    kit_.ShowText("Message # " + doorkit::NumText(current_) + " Deleted." +
                  (own ? "  You wrote it: your own access is kept." : ""));
    current_ = std::max(current_ - 1, 1);
    kit_.PauseTenths(20);
    changed_ = true;
  }
  kit_.MoveCursor(2, kQuestionRow);
  kit_.ClearToEnd();
}

}  // namespace

bool RunMessageEditor(doorkit::DoorKit& kit, store::WallData& wall,
                      const std::function<void(int postNumber)>& editText) {
  return MessageEditor(kit, wall, editText).Run();
}

}  // namespace murivane::wall
