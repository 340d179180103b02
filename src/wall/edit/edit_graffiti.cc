// Writing or changing a graffiti, up to the end of editing: the frame with
// its legend or help text, the post's lines when it is changed, and the
// editor itself. Saving follows in post_graffiti.cc.
#include <algorithm>
#include <optional>

#include "wall/edit/edit_view.h"
#include "wall/edit/graffiti_writer.h"
#include "wall/screen/coloured_text.h"
#include "wall/screen/colours.h"

namespace murivane::wall {
namespace {

constexpr int kLevels = 5;  // lines per level exist for access 0..4

}  // namespace

// A level without an entry (Read Only, Twit: they are refused before) and a
// damaged entry fall back to the nearest sound value.
int GraffitiWriter::GraffitiLines() {
  const store::UserRecord& me = *wall_.CurrentUser();
  int level = std::min<int>(me.access, kLevels - 1);
  return std::clamp<int>(
      wall_.settings.linesPerLevel[static_cast<std::size_t>(level)], 1, 20);
}

void GraffitiWriter::ShowLegend(const store::UserRecord& me) {
  kit_.SetColours(4, 7);
  kit_.ClearToEnd();
  kit_.ShowText("  " + doorkit::CharText(me.foreKey));
  Piece(kit_, 0, 7, " = Text Color \xB3 ");
  Piece(kit_, 4, 7, doorkit::CharText(me.backKey));
  Piece(kit_, 0, 7, " = Background Color \xB3 ");
  Piece(kit_, 4, 7, doorkit::CharText(me.specialKey));
  Piece(kit_, 0, 7, " = Special Character \xB3 ");
  Piece(kit_, 4, 7, "Esc");
  Piece(kit_, 0, 7, " = Abort");
  kit_.SetColours(2, 0);
}

void GraffitiWriter::ShowEditHelp(const store::UserRecord& me, bool editing,
                                  int maxLines) {
  Piece(kit_, 2, 0,
        std::string(
            editing ? "Edit the Grafitti at the prompt, you may use up to "
                    : "Enter your Grafitti at the prompt, you may use up to ") +
            doorkit::NumText(maxLines) + " line(s).  Use standard");
  kit_.ShowLine("");
  kit_.ShowLine(
      "BBS style cursor controls or press Ctrl-N and use the numeric keypad "
      "for");
  Piece(kit_, 2, 0, "editing.  Press ");
  Piece(kit_, 12, 0, doorkit::CharText(me.foreKey));
  Piece(kit_, 2, 0, " to change the ");
  Piece(kit_, 3, 0, "Text Color,");
  Piece(kit_, 2, 0, "  press ");
  Piece(kit_, 12, 0, doorkit::CharText(me.backKey));
  Piece(kit_, 2, 0, " to change the ");
  Piece(kit_, 0, 6, "Background");
  kit_.ShowLine("");
  Piece(kit_, 0, 6, "Color,");
  Piece(kit_, 2, 0, "  or press ");
  Piece(kit_, 12, 0, doorkit::CharText(me.specialKey));
  Piece(kit_, 2, 0, " to add ");
  Piece(kit_, 3, 0, "\xAESpecial Characters\xAF");
  Piece(kit_, 2, 0, editing ? " to the grafitti." : " to your grafitti.");
  kit_.ShowLine("");
}

void GraffitiWriter::LoadPostLines(const store::PostRef& post,
                                   EditBuffer& buffer, int maxLines) {
  for (int r = 1; r <= maxLines && r <= static_cast<int>(post.lines.size());
       ++r) {
    const store::PostLine& line = post.lines[static_cast<std::size_t>(r - 1)];
    buffer.SetLine(r, line.text, line.colours);
  }
}

std::optional<EditBuffer> GraffitiWriter::Compose(const store::PostRef* post) {
  const bool editing = post != nullptr;
  const store::UserRecord me = *wall_.CurrentUser();
  const int maxLines = GraffitiLines();
  EditBuffer buffer(kGraffitiWidth, maxLines,
                    static_cast<std::uint8_t>((me.defaultBack & 7) * 16 +
                                              (me.defaultFore & 15)));
  const int top = buffer.state().top;
  kit_.SetColours(2, 0);
  kit_.ShowLine("");
  kit_.ShowLine("");
  kit_.ClearScreen();
  if (top == 2)
    ShowLegend(me);
  else
    ShowEditHelp(me, editing, maxLines);
  kit_.ShowLine("");
  if (editing) LoadPostLines(*post, buffer, maxLines);
  const bool lineMode = !kit_.session().FullScreen();
  // A plain-text caller has no cursor addressing: the line editor prints
  // its own ">> " prompts, which is what the drawn prompt would show.
  if (!lineMode) {
    for (int r = 1; r <= maxLines; ++r) {
      kit_.MoveCursor(1, top + r);
      Piece(kit_, 3, 0, ">");
      Piece(kit_, 14, 0, "\xAF ");
      ShowColouredText(kit_, buffer.Text(r), buffer.Colours(r));
    }
    kit_.MoveCursor(4, top + 1);
  }
  if (EditLines(kit_, buffer, me).Run()) return std::nullopt;
  return buffer;
}

}  // namespace murivane::wall
