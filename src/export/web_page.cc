#include "export/web_page.h"

#include <array>

#include "export/web_text.h"

namespace murivane::exporter {
namespace {

constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
    "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
    "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>";

// Box characters join up only when rows touch: no gaps between lines.
constexpr std::string_view kLayout =
    "body{margin:0;background:#000000;color:#AAAAAA}\n"
    ".wall{padding:8px;overflow-x:auto}\n"
    ".wall pre{margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\","
    "Consolas,\"Courier New\",monospace;font-size:16px;line-height:normal}\n";

std::string PaletteStyle() {
  std::string css;
  for (std::size_t i = 0; i < kPalette.size(); ++i)
    css +=
        ".f" + std::to_string(i) + "{color:" + std::string(kPalette[i]) + "}\n";
  for (std::size_t i = 0; i < 8; ++i)
    css += ".b" + std::to_string(i) +
           "{background-color:" + std::string(kPalette[i]) + "}\n";
  return css;
}

// The opening tag of every colour pair, made once.
const std::string& OpenTag(const Colour& c) {
  static const std::array<std::string, 16 * 8> tags = [] {
    std::array<std::string, 16 * 8> t;
    for (std::size_t back = 0; back < 8; ++back)
      for (std::size_t fore = 0; fore < 16; ++fore)
        t[back * 16 + fore] = "<span class=\"f" + std::to_string(fore) + " b" +
                              std::to_string(back) + "\">";
    return t;
  }();
  return tags[static_cast<std::size_t>((c.back & 7) * 16 + (c.fore & 15))];
}

}  // namespace

WebPageWriter::WebPageWriter(std::string_view title, std::string_view style,
                             Sink sink)
    : sink_(std::move(sink)) {
  if (sink_) out_.reserve(kChunk + 4096);
  out_ += kHead;
  AppendHtmlText(out_, title);
  out_ += "</title>\n<style>\n";
  out_ += kLayout;
  static const std::string palette = PaletteStyle();
  out_ += palette;
  out_ += "</style>\n";
  if (!style.empty()) {
    out_ += "<style>\n";
    out_ += style;
    out_ += "\n</style>\n";
  }
  out_ += "</head>\n<body>\n<div class=\"wall\">\n";
}

void WebPageWriter::BeginBlock(std::string_view className) {
  // No line break behind <pre>: the parser would drop it anyway.
  out_ += "<pre class=\"";
  out_ += className;
  out_ += "\">";
  firstRow_ = true;
}

void WebPageWriter::Row(const ColourRuns& runs, std::string_view indent,
                        Colour indentColour) {
  if (!firstRow_) out_ += '\n';
  firstRow_ = false;
  if (!indent.empty()) Put(indentColour, indent);
  for (const ColourRun& run : runs) Put(run.colour, run.text);
  if (sink_ && out_.size() >= kChunk) {
    sink_(out_);
    out_.clear();
  }
}

void WebPageWriter::Put(const Colour& colour, std::string_view cp437) {
  if (open_ != colour) {
    CloseRun();
    out_ += OpenTag(colour);
    open_ = colour;
  }
  AppendHtmlText(out_, cp437);
}

void WebPageWriter::EndBlock() {
  CloseRun();
  out_ += "</pre>\n";
}

void WebPageWriter::Finish() {
  out_ += "</div>\n</body>\n</html>\n";
  if (sink_) {
    sink_(out_);
    out_.clear();
  }
}

void WebPageWriter::CloseRun() {
  if (!open_) return;
  out_ += "</span>";
  open_.reset();
}

}  // namespace murivane::exporter
