// The graffiti editor's model: the edit buffer of coloured lines, the
// cursor, and every editing action carried out on them. It draws nothing;
// each action records which part of the screen it changed (`Damage`), and
// the view redraws that part.
//
// Rules every action keeps:
//   - a colour line is as long as its text, or one byte longer: the extra
//     byte is the pending colour that the next character typed at the end
//     takes;
//   - line 1's first colour byte is a real colour, never KeepColour;
//   - the last line (row = maxLines) holds at most width - 2 characters
//     and the cursor never passes that column there.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "store/records.h"
#include "wall/edit/damage.h"

namespace murivane::wall {

inline constexpr int kEditBufferLines = 21;  // maxLines + 1 never leaves it
inline constexpr int kGraffitiWidth = 77;
inline constexpr int kNameWidth = 30;

enum class EditOutcome : std::uint8_t { kEditing, kFinished, kThrownAway };

struct EditorState {
  int col = 1;  // 1..width
  int row = 1;  // 1..maxLines
  int width = kGraffitiWidth;
  int maxLines = 1;
  int top = 5;  // line r is on screen row top + r
  bool insertMode = false;
  bool keypadMode = false;
  EditOutcome outcome = EditOutcome::kEditing;
};

class EditBuffer {
 public:
  // A buffer of empty lines. `defaultColour` is the caller's
  // defaultBack * 16 + defaultFore.
  EditBuffer(int width, int maxLines, std::uint8_t defaultColour);

  // Lines count from 1. SetLine is for loading text before Start.
  const std::string& Text(int row) const { return text_[Index(row)]; }
  const store::ColourString& Colours(int row) const {
    return colours_[Index(row)];
  }
  void SetLine(int row, std::string text, store::ColourString colours);

  // Readies the buffer for editing: an empty line 1 takes the default
  // colour as its pending byte; the cursor goes to the start.
  void Start();

  const EditorState& state() const { return state_; }
  std::uint8_t defaultColour() const { return defaultColour_; }

  // The colour byte that the character at (col, row) is shown in.
  std::uint8_t ColourInEffect(int col, int row) const;
  std::uint8_t ColourAtCursor() const {
    return ColourInEffect(state_.col, state_.row);
  }
  // The last line to draw when redrawing from (col, row): a redraw from
  // inside a line stops after the first following line that sets a colour
  // of its own.
  int RedrawEnd(int col, int row) const;

  // Cursor actions.
  void Up();
  void Down();
  void Left();
  void Right();
  void WordLeft();
  void WordRight();
  void Home() { state_.col = 1; }
  void End() { state_.col = Length(state_.row) + 1; }
  void TopOfText();
  void EndOfText();
  void ToggleInsert() { state_.insertMode = !state_.insertMode; }
  void ToggleKeypad() { state_.keypadMode = !state_.keypadMode; }

  // Editing actions.
  void Type(std::uint8_t ch);
  void Backspace();
  void Delete();
  void DeleteWord();
  void DeleteLine();
  // Finishes the edit or moves to the next line, as the Enter rules say.
  void Enter();
  void Finish() { state_.outcome = EditOutcome::kFinished; }
  void ThrowAway() { state_.outcome = EditOutcome::kThrownAway; }

  // Colour picks at the cursor: the other half of the colour stays the
  // colour in effect at the cursor.
  void PickForeground(int fore);
  void PickBackground(int back);
  void WriteColour(std::uint8_t colour);

  // Keeps the cursor inside the text and the last-line limit; run after
  // every action.
  void PlaceCursor();

  // What the actions since the last call changed.
  Damage TakeDamage();

 private:
  static std::size_t Index(int row) { return static_cast<std::size_t>(row); }
  std::string& TextAt(int row) { return text_[Index(row)]; }
  store::ColourString& ColoursAt(int row) { return colours_[Index(row)]; }
  int Length(int row) const { return static_cast<int>(Text(row).size()); }
  int LastLineWithText() const;
  int LineLimit() const { return state_.width - 2; }

  void GoToLine(int row, int col);
  void TypeInsert(std::uint8_t ch);
  void TypeOverwrite(std::uint8_t ch);
  // Removes characters first..last (1-based, inclusive) of the cursor line.
  // `carry` moves a real colour byte of the first one onto the character
  // that takes its place.
  void Erase(int first, int last, bool carry);
  void AfterDeletion();
  bool WordWrap(int row);
  bool PullUp(int row);
  void AppendPulled(int row, int count);
  void MarkLine(int row) { damage_.Add(row, 1, row); }
  void MarkFrom(int col, int row) {
    damage_.Add(row, col, RedrawEnd(col, row));
  }

  std::array<std::string, kEditBufferLines + 1> text_;
  std::array<store::ColourString, kEditBufferLines + 1> colours_;
  EditorState state_;
  std::uint8_t defaultColour_;
  Damage damage_;
};

}  // namespace murivane::wall
