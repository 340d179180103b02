// CP437 text as it goes into the web page and the JSON feed: every byte
// becomes the Unicode character a PC screen shows for it, in UTF-8 (the
// control bytes as their screen glyphs and 0 as a blank, so that no control
// character reaches either file), and the characters that HTML or JSON
// would read as markup are escaped:
//
//   byte   HTML      JSON
//   &      &amp;     \u0026
//   <      &lt;      \u003C
//   >      &gt;      \u003E
//   "      &quot;    \"
//   '      &#39;     \u0027
//   \      \         \\ (a backslash doubled)
//
// (JSON keeps <, > and & out so that the feed may be pasted into a page's
// script as it is.)
#pragma once

#include <string>
#include <string_view>

namespace murivane::exporter {

void AppendHtmlText(std::string& out, std::string_view cp437);
void AppendJsonText(std::string& out, std::string_view cp437);

// A sysop's style sheet made safe to put inside the page's <style>: no "<"
// (so no "</style>" can end it early; CSS reads "\3C " as "<" in strings)
// and no control characters other than tabs and line ends.
std::string StyleSheetText(std::string_view css);

}  // namespace murivane::exporter
