// Saving a graffiti: the closing questions, the bad-word filter, and the
// records appended while MsgTxt.Dat and Msgs.Dat are held, so that posts
// from several nodes never overlap. A post sent out also gets its
// fingerprint in Dupe.Dat and a queued copy in Outfiles.
#include <vector>

#include "store/outgoing.h"
#include "store/post_writer.h"
#include "wall/colours.h"
#include "wall/door.h"
#include "wall/edit_view.h"

namespace murivane::wall {
namespace {

constexpr std::int16_t kLocalZone = -1;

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

void Door::EditGraffiti(bool editing, int postNumber) {
  std::optional<EditBuffer> buffer = ComposeGraffiti(editing, postNumber);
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
    if (editing)
      StoreChangedPost(postNumber, lines);
    else
      StoreNewPost(lines, anonymous);
  }
  kit_.ClearScreen();
}

void Door::NothingToSave() {
  kit_.SetFore(12);
  kit_.ShowLine("Your grafitti has no text; there is nothing to save.");
  kit_.PauseTenths(20);
}

// The new lines go behind the old ones, which stay in MsgTxt.Dat until the
// next compaction; only the header in the list is changed here, and the
// compaction brings it into Msgs.Dat.
void Door::StoreChangedPost(int postNumber,
                            const std::vector<store::PostLine>& lines) {
  store::PostHeader* post = wall_.PostAt(postNumber);
  if (post == nullptr) return;
  store::PostWriter writer(data_);
  std::tie(post->firstLine, post->lastLine) = writer.AppendLines(lines);
}

// The question whether to send the post out is asked before the files are
// taken: other nodes wait for them while they are held, and an answer can
// take the caller a while.
void Door::StoreNewPost(const std::vector<store::PostLine>& lines,
                        bool anonymous) {
  const bool send = wall_.settings.echoOn == 1 &&
                    AskYesNo(kit_, kBlue, "Send this to other BBS's(Y/n)? ",
                             /*byDefault=*/true);
  const store::UserRecord me = *wall_.CurrentUser();
  store::PostHeader header;
  header.author = static_cast<std::int16_t>(wall_.CurrentUserNumber());
  header.anonymous = anonymous ? 1 : 0;
  header.date = store::Today(clock_);
  if (send)
    header.origin = wall_.settings.ownSignature.address;
  else
    header.origin.zone = kLocalZone;

  store::PostWriter writer(data_);
  std::tie(header.firstLine, header.lastLine) = writer.AppendLines(lines);
  if (send) {
    const store::DupeEntry fingerprint =
        store::PostFingerprint(lines, me, header);
    store::RecordFingerprint(data_, fingerprint);
    store::WriteOutgoingCopies(data_, fingerprint, lines, header, me);
  }
  writer.AppendHeader(header);
  wall_.posts.push_back(header);
}

}  // namespace murivane::wall
