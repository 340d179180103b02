// Saving a graffiti: the closing questions, the bad-word filter, and the
// post stored whole by the store (store::WallData::SavePost), so that posts
// from several nodes never overlap and a post is on the disk before the
// screen moves on. A post sent out also gets its fingerprint in Dupe.Dat
// and a queued copy in Outfiles.
#include <vector>

#include "store/outgoing.h"
#include "wall/edit/graffiti_writer.h"
#include "wall/screen/colours.h"
#include "wall/screen/yes_no.h"

namespace murivane::wall {
namespace {

// Lines 1..last with text, as they stand in the buffer (a pending colour
// byte stays with its colour string); empty lines between them stay.
std::vector<store::PostLine> LinesToStore(const EditBuffer& buffer,
                                          int maxLines) {
  std::vector<store::PostLine> lines;
  for (int r = 1; r <= maxLines; ++r)
    lines.push_back({buffer.Text(r), buffer.Colours(r)});
  lines.resize(store::LinesWithText(lines));
  return lines;
}

}  // namespace

void GraffitiWriter::Write(bool editing, int postNumber) {
  std::optional<store::PostRef> post;
  if (editing) {
    post = wall_.RefOf(postNumber);
    if (post->number == 0) return;
  }
  std::optional<EditBuffer> buffer = Compose(post ? &*post : nullptr);
  if (!buffer) {
    kit_.ClearScreen();
    return;
  }
  const int maxLines = buffer->state().maxLines;
  kit_.MoveCursor(1, maxLines + 7);
  bool anonymous = false;
  if (wall_.settings.allowAnonymous == 1 && !editing)
    anonymous = AskYesNo(kit_, kBlue, "Post this Anonymously(y/N)? ",
                         /*byDefault=*/false);
  const bool save =
      AskYesNo(kit_, kMagenta, "Save this grafitti(Y/n)? ", /*byDefault=*/true);
  kit_.ShowLine("");
  kit_.ShowLine("");
  std::vector<store::PostLine> lines = LinesToStore(*buffer, maxLines);
  if (save && lines.empty()) NothingToSave();
  if (save && !lines.empty()) {
    const store::UserRecord& me = *wall_.CurrentUser();
    if (!wall_.badWords.empty() && me.access != store::kSysop)
      wall_.FilterBadWords(lines);
    if (post)
      StoreChangedPost(*post, lines);
    else
      StoreNewPost(lines, anonymous);
  }
  kit_.ClearScreen();
}

void GraffitiWriter::NothingToSave() {
  kit_.SetFore(12);
  kit_.ShowLine("Your grafitti has no text; there is nothing to save.");
  kit_.PauseTenths(20);
}

// The new lines go behind the old ones, which stay in MsgTxt.Dat until the
// next compaction. Another node may have deleted the post meanwhile.
void GraffitiWriter::StoreChangedPost(
    const store::PostRef& post, const std::vector<store::PostLine>& lines) {
  if (wall_.ReplacePostLines(post, lines)) return;
  kit_.SetFore(12);
  kit_.ShowLine("That post is no longer on the wall; nothing was changed.");
  kit_.PauseTenths(20);
}

// The question whether to send the post out is asked before the files are
// taken: other nodes wait for them while they are held, and an answer can
// take the caller a while.
void GraffitiWriter::StoreNewPost(const std::vector<store::PostLine>& lines,
                                  bool anonymous) {
  const bool send = wall_.settings.echoOn == 1 &&
                    AskYesNo(kit_, kBlue, "Send this to other BBS's(Y/n)? ",
                             /*byDefault=*/true);
  wall_.SavePost(lines, anonymous, send);
}

}  // namespace murivane::wall
