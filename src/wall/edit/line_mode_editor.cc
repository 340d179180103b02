#include "wall/edit/line_mode_editor.h"

#include <algorithm>
#include <string>

#include "wall/edit/pickers.h"
#include "wall/screen/coloured_text.h"

namespace murivane::wall {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kBs = '\b';
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::string_view kPrompt = ">> ";
constexpr int kLightRed = 12;

int Length(const EditBuffer& buffer, int row) {
  return static_cast<int>(buffer.Text(row).size());
}

std::string Repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

std::string LineModeKeys(const CommandKeys& commands) {
  std::string keys;
  for (int c = 0x20; c <= 0x7E; ++c)
    if (c != '`' && c != '~') keys += static_cast<char>(c);
  keys += static_cast<char>(kCr);
  keys += static_cast<char>(kBs);
  for (int c = 0x80; c <= 0x9A; ++c) keys += static_cast<char>(c);
  for (int c = 0xA0; c <= 0xA8; ++c) keys += static_cast<char>(c);
  keys += static_cast<char>(0xAD);
  keys += static_cast<char>(Ctrl('Z'));
  keys += static_cast<char>(kEscape);
  keys += static_cast<char>(commands.fore);
  keys += static_cast<char>(commands.back);
  keys += static_cast<char>(commands.special);
  return keys;
}

bool LineModeEditor::Run() {
  buffer_.Start();
  shown_ = 0;
  if (buffer_.Text(1).empty()) {
    kit_.ShowText(kPrompt);
  } else {
    // A text brought in for changing: typing goes on at its end.
    buffer_.EndOfText();
    buffer_.PlaceCursor();
    LineModeReprint();
  }
  const std::string keys = LineModeKeys(commands_);
  while (buffer_.state().outcome == EditOutcome::kEditing) {
    const std::uint8_t key = kit_.GetKeyFrom(keys, false);
    if (key == commands_.fore || key == commands_.back ||
        key == commands_.special)
      Pick(key);
    else if (key == kCr)
      Enter();
    else if (key == kBs)
      Backspace();
    else if (key == Ctrl('Z'))
      buffer_.Finish();
    else if (key == kEscape)
      AskThrowAway();
    else
      LineModeType(key);
    buffer_.TakeDamage();  // nothing is redrawn from the model here
  }
  LineEnds(2);
  return buffer_.state().outcome == EditOutcome::kThrownAway;
}

void LineModeEditor::LineModeReprint() {
  const EditorState& s = buffer_.state();
  int last = s.row;
  for (int r = s.maxLines; r > last; --r)
    if (!buffer_.Text(r).empty()) {
      last = r;
      break;
    }
  for (int r = 1; r <= last; ++r) {
    if (r > 1) LineEnds(1);
    kit_.ShowText(kPrompt);
    ShowColouredText(kit_, buffer_.Text(r), buffer_.Colours(r));
  }
  shown_ = Length(buffer_, s.row);
}

void LineModeEditor::LineModeType(std::uint8_t ch) {
  const EditorState& s = buffer_.state();
  const int row = s.row;
  const int typedAt = s.col;
  buffer_.Type(ch);
  buffer_.PlaceCursor();
  if (row == s.maxLines) {
    // At the last line's limit the character took the place of the last
    // one: the caller's cursor steps back over it first.
    const int back = std::max(0, shown_ - (typedAt - 1));
    kit_.SendText(Repeat("\b \b", back));
    if (kit_.session().localEcho) kit_.screen().Write(Repeat("\b \b", back));
    kit_.ShowText(doorkit::CharText(ch));
    shown_ = typedAt;
    return;
  }
  if (s.row == row) {
    kit_.ShowText(doorkit::CharText(ch));
    shown_ = typedAt;
    return;
  }
  // The line wrapped: what went on to the next line is erased here. The
  // character just typed was never shown, so only the ones before it are.
  const int erase = std::max(0, shown_ - Length(buffer_, row));
  const std::string erasing =
      std::string(static_cast<std::size_t>(erase), '\b') +
      std::string(static_cast<std::size_t>(erase), ' ');
  kit_.SendText(erasing);
  if (kit_.session().localEcho) kit_.screen().Write(erasing);
  // A lone blank or sign carried over is dropped; its colour change, if it
  // has one, stays pending for what is typed next.
  if (s.col == 2 && static_cast<std::uint8_t>(buffer_.Text(s.row)[0]) < 0x2F) {
    buffer_.Backspace();
    buffer_.PlaceCursor();
  }
  kit_.ClearToEnd();
  LineEnds(1);
  kit_.ShowText(kPrompt);
  const std::string carry =
      buffer_.Text(s.row).substr(0, static_cast<std::size_t>(s.col - 1));
  ShowColouredText(kit_, carry, buffer_.Colours(s.row));
  shown_ = s.col - 1;
}

void LineModeEditor::Backspace() {
  const EditorState& s = buffer_.state();
  if (Length(buffer_, s.row) == 0) {
    kit_.Beep();
    return;
  }
  // The last character goes with its colour byte (line 1 keeps its first
  // colour byte).
  buffer_.End();
  buffer_.Left();
  buffer_.Delete();
  buffer_.PlaceCursor();
  kit_.SendText("\b \b");
  if (kit_.session().localEcho) kit_.screen().Write("\b \b");
  shown_ = Length(buffer_, s.row);
}

void LineModeEditor::Enter() {
  const int row = buffer_.state().row;
  buffer_.Enter();
  buffer_.PlaceCursor();
  if (buffer_.state().outcome != EditOutcome::kEditing ||
      buffer_.state().row == row)
    return;
  LineEnds(1);
  kit_.ShowText(kPrompt);
  shown_ = 0;
}

void LineModeEditor::AskThrowAway() {
  LineEnds(2);
  kit_.SetColours(kLightRed, 0);
  kit_.MoveCursor(1, buffer_.state().maxLines + 7);
  kit_.ShowText("Throw it away(Y/n)? ");
  const std::uint8_t key = kit_.GetKeyFrom("YN \r", true);
  if (key != 'N') {
    buffer_.ThrowAway();
    return;
  }
  LineEnds(2);
  LineModeReprint();
}

void LineModeEditor::Pick(std::uint8_t key) {
  if (key == commands_.fore) {
    if (const auto fore = ChooseForegroundLine(kit_))
      buffer_.PickForeground(*fore);
  } else if (key == commands_.back) {
    if (const auto back = ChooseBackgroundLine(kit_))
      buffer_.PickBackground(*back);
  } else {
    const auto ch = ChooseSpecialLine(kit_);
    LineModeReprint();
    if (ch) LineModeType(*ch);
    return;
  }
  LineModeReprint();
}

void LineModeEditor::LineEnds(int count) {
  for (int i = 0; i < count; ++i) kit_.ShowLine("");
}

}  // namespace murivane::wall
