#include "export/web_text.h"

#include <array>
#include <utility>

#include "base/cp437.h"

namespace murivane::exporter {
namespace {

using Table = std::array<std::string, 256>;
using Escapes = std::initializer_list<std::pair<char, std::string_view>>;

Table MakeTable(Escapes escapes) {
  Table t;
  for (std::size_t b = 0; b < t.size(); ++b)
    base::AppendUtf8(t[b], base::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
  for (auto [byte, text] : escapes)
    t[static_cast<unsigned char>(byte)] = std::string(text);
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

// Bytes that stand for themselves: printable ASCII other than the escaped.
bool Plain(unsigned char b, const Table& table) {
  return b >= 0x20 && b < 0x7F && table[b].size() == 1;
}

void Append(std::string& out, std::string_view cp437, const Table& table) {
  std::size_t i = 0;
  while (i < cp437.size()) {
    std::size_t plain = i;
    while (plain < cp437.size() &&
           Plain(static_cast<unsigned char>(cp437[plain]), table))
      ++plain;
    out.append(cp437.substr(i, plain - i));
    if (plain < cp437.size())
      out += table[static_cast<unsigned char>(cp437[plain++])];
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
