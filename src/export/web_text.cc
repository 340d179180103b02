#include "export/web_text.h"

#include <array>
#include <utility>

#include "base/cp437.h"

namespace murivane::exporter {
namespace {

// What each byte becomes, and whether it stands for itself (printable ASCII
// that is not escaped), so that runs of those are copied in one piece.
struct Table {
  std::array<std::string, 256> text;
  std::array<bool, 256> plain{};
};
using Escapes = std::initializer_list<std::pair<char, std::string_view>>;

Table MakeTable(Escapes escapes) {
  Table t;
  for (std::size_t b = 0; b < t.text.size(); ++b) {
    base::AppendUtf8(t.text[b],
                     base::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    t.plain[b] = b >= 0x20 && b < 0x7F;
  }
  for (auto [byte, text] : escapes) {
    t.text[static_cast<unsigned char>(byte)] = std::string(text);
    t.plain[static_cast<unsigned char>(byte)] = false;
  }
  return t;
}

const Table& HtmlTable() {
  static const Table table = MakeTable({{'&', "&amp;"},
                                        {'<', "&lt;"},
                                        {'>', "&gt;"},
                                        {'"', "&quot;"},
                                        {'\'', "&#39;"}});
  return table;
}

const Table& JsonTable() {
  static const Table table = MakeTable({{'&', "\\u0026"},
                                        {'<', "\\u003C"},
                                        {'>', "\\u003E"},
                                        {'"', "\\\""},
                                        {'\'', "\\u0027"},
                                        {'\\', "\\\\"}});
  return table;
}

void Append(std::string& out, std::string_view cp437, const Table& table) {
  std::size_t i = 0;
  while (i < cp437.size()) {
    std::size_t plain = i;
    while (plain < cp437.size() &&
           table.plain[static_cast<unsigned char>(cp437[plain])])
      ++plain;
    out.append(cp437.substr(i, plain - i));
    if (plain < cp437.size())
      out += table.text[static_cast<unsigned char>(cp437[plain++])];
    i = plain;
  }
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view cp437) {
  Append(out, cp437, HtmlTable());
}

void AppendJsonText(std::string& out, std::string_view cp437) {
  Append(out, cp437, JsonTable());
}

std::string StyleSheetText(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (char c : css) {
    auto b = static_cast<unsigned char>(c);
    if (c == '<')
      out += "\\3C ";
    else if (b >= 0x20 && b != 0x7F)
      out += c;
    else if (c == '\t' || c == '\n')
      out += c;
  }
  return out;
}

}  // namespace murivane::exporter
