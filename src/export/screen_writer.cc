#include "export/screen_writer.h"

#include <array>

namespace murivane::exporter {
namespace {

constexpr std::array<int, 8> kForeCodes = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr std::array<int, 8> kBackCodes = {40, 44, 42, 46, 41, 45, 43, 47};

// The full sequence of every colour pair, made once.
const std::array<std::string, 128>& Sequences() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> t;
    for (std::size_t back = 0; back < 8; ++back)
      for (std::size_t fore = 0; fore < 16; ++fore)
        t[back * 16 + fore] = "\x1B[0;" + std::string(fore > 7 ? "1;" : "") +
                              std::to_string(kBackCodes[back]) + ";" +
                              std::to_string(kForeCodes[fore & 7]) + "m";
    return t;
  }();
  return table;
}

}  // namespace

void ScreenWriter::ClearScreen() {
  if (ansi_) out_ += "\x1B[2J\x1B[H";
}

void ScreenWriter::SetColours(int fore, int back) {
  back_ = back & 7;
  if (ansi_)
    out_ += Sequences()[static_cast<std::size_t>(back_ * 16 + (fore & 15))];
}

void ScreenWriter::ColouredLine(std::string_view text,
                                std::string_view colours) {
  // Characters between two colour changes go out in one piece.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto colour =
        i < colours.size() ? static_cast<unsigned char>(colours[i]) : 0xFFu;
    if (colour == 0xFF) continue;
    out_.append(text.substr(run, i - run));
    SetColours(colour & 15, colour >> 4);
    run = i;
  }
  out_.append(text.substr(run));
  LineEnd();
  FlushIfFull();
}

void ScreenWriter::Flush() {
  if (!sink_) return;
  sink_(out_);
  out_.clear();
}

}  // namespace murivane::exporter
