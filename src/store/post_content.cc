#include "store/post_content.h"

#include <string>

#include "base/terminal_text.h"
#include "store/bad_words.h"
#include "store/outgoing.h"

namespace murivane::store {
namespace {

class Fnv {
 public:
  void Byte(std::uint8_t b) {
    h_ ^= b;
    h_ *= 1099511628211ull;
  }
  void Text(std::string_view text) {
    Word(static_cast<std::uint16_t>(text.size()));
    for (char c : text) Byte(static_cast<std::uint8_t>(c));
  }
  void Word(std::uint16_t w) {
    Byte(static_cast<std::uint8_t>(w & 0xFF));
    Byte(static_cast<std::uint8_t>(w >> 8));
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

}  // namespace

std::vector<PostLine> ComparableLines(std::vector<PostLine> lines) {
  lines.resize(LinesWithText(lines));
  for (PostLine& l : lines) base::BlankTerminalControls(l.text);
  return lines;
}

std::uint64_t PostContentKey(std::string_view author, bool anonymous,
                             const StoredDate& date, const NetAddress& origin,
                             std::span<const PostLine> comparableLines) {
  Fnv h;
  std::string name(author);
  base::BlankTerminalControls(name);
  h.Text(name);
  h.Byte(anonymous ? 1 : 0);
  for (std::uint16_t v : {date.year, date.month, date.day}) h.Word(v);
  for (std::int16_t v : {origin.zone, origin.net, origin.node})
    h.Word(static_cast<std::uint16_t>(v));
  for (const PostLine& l : comparableLines) {
    std::string text = l.text;
    for (char& c : text)
      if (kFillerSymbols.find(c) != std::string_view::npos) c = '*';
    h.Text(text);
    h.Text(l.colours);
  }
  return h.value();
}

}  // namespace murivane::store
