// Writes coloured rows into a screen file: with ANSI sequences for the ANSI
// bulletin, or the bare characters (CP437, as stored) for the text one.
//
//   clear screen      ESC "[2J" ESC "[H"
//   SetColours(f, b)  ESC "[0;" ["1;" when f > 7] <background code> ";"
//                     <foreground code> "m"
//   SetFore(f)        the same with the background of the last SetColours
//
// Foreground codes of colours 0..7 (8..15 add "1;"): 30 34 32 36 31 35 33 37;
// background codes of 0..7: 40 44 42 46 41 45 43 47. Every colour change is
// written in full.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace murivane::exporter {

class ScreenWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Without a sink the bytes collect in bytes(); with one they are handed
  // to it in pieces of about 64 KiB, and at Flush().
  explicit ScreenWriter(bool ansi, Sink sink = {})
      : ansi_(ansi), sink_(std::move(sink)) {
    if (sink_) out_.reserve(kChunk + 1024);
  }

  void ClearScreen();
  void SetColours(int fore, int back);
  void SetFore(int fore) { SetColours(fore, back_); }
  void Text(std::string_view text) { out_ += text; }
  void LineEnd() { out_ += "\r\n"; }
  // Text and colour bytes (0xFF keeps the colour in effect), then CR LF.
  void ColouredLine(std::string_view text, std::string_view colours);

  const std::string& bytes() const { return out_; }
  void Flush();

 private:
  void FlushIfFull() {
    if (sink_ && out_.size() >= kChunk) Flush();
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  bool ansi_;
  Sink sink_;
  int back_ = 0;
  std::string out_;
};

}  // namespace murivane::exporter
