// The wall as one self-contained HTML5 page in UTF-8: no script and nothing
// fetched (its Content-Security-Policy forbids both, should anything slip
// through), every character in its own PC colours on a monospace grid.
//
//   <title>              the BBS's name and the program's title
//   <style>              the VGA palette as classes: f0..f15 set the
//                        foreground, b0..b7 the background; then the
//                        sysop's own style sheet, when one is given
//   <div class="wall">
//     <pre class="heading">  the title and the bar row
//     <pre class="post">     a post's lines and its footer row, one per line
//     <pre class="empty">    the empty-wall text and its footer
//
// A run of characters in one colour is one <span class="fN bM">; a run goes
// on across the rows of one <pre>.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "export/colour_runs.h"

namespace murivane::exporter {

class WebPageWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // `title` is CP437; `style` is added behind the palette as it is (see
  // StyleSheetText). Without a sink the bytes collect in bytes(); with one
  // they are handed to it in pieces of about 64 KiB, and at Finish().
  WebPageWriter(std::string_view title, std::string_view style, Sink sink = {});

  void BeginBlock(std::string_view className);
  // One row: its runs, on a line of its own within the block; `indent`
  // first, when given, in the colour `indentColour`.
  void Row(const ColourRuns& runs, std::string_view indent = {},
           Colour indentColour = {});
  void EndBlock();
  // Ends the page.
  void Finish();

  const std::string& bytes() const { return out_; }

 private:
  void CloseRun();
  void Put(const Colour& colour, std::string_view cp437);

  static constexpr std::size_t kChunk = 64 * 1024;
  Sink sink_;
  std::string out_;
  std::optional<Colour> open_;  // the colour of the open <span>
  bool firstRow_ = true;
};

}  // namespace murivane::exporter
