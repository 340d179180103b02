// A post's fingerprint and its queued copy for other BBSs.
//
// The fingerprint (a DupeEntry) is what every BBS on the network compares to
// recognise a post it already has. Four 8-bit accumulators b1..b4 take the
// post's bytes in turn (b1, b2, b3, b4, b1, ...) by XOR: for each line, each
// character followed by its colour byte; then each character of the
// author's signature followed by its colour byte; then the header's date
// and origin as they lie in the record (offsets 3..14). The result is
// b1<<24 | b2<<16 | b3<<8 | b4.
//
// The queue in Outfiles holds four files that grow in step: the n-th record
// of USERS.DAT (the author), Msgs.dat (the header, its line numbers
// pointing into the queued MSGTXT.DAT) and DUPE.DAT (the fingerprint)
// belong to the same post. murlink OUT packs and removes them.
#pragma once

#include <span>

#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

// Posts have at most this many lines.
inline constexpr std::size_t kMaxPostLines = 20;

// `lines` are the post's lines 1..lastLine; a colour byte missing behind a
// short colour string counts as 0, as the record holds it.
DupeEntry PostFingerprint(std::span<const PostLine> lines,
                          const UserRecord& author, const PostHeader& header);

// The number of lines up to and including the last one with text, looking
// at no more than kMaxPostLines.
std::size_t LinesWithText(std::span<const PostLine> lines);

// Records a fingerprint of a post sent out at the end of Dupe.Dat, so that
// the post is known when it comes back from the network.
void RecordFingerprint(DataDir& dir, DupeEntry fingerprint);

// Appends one post to the queue: its lines up to the last with text, the
// header (line numbers into the queued MSGTXT.DAT, author as given), the
// author's record and the fingerprint. The four files are held together in
// the deny-all mode. A post without any text is not queued: returns false.
bool WriteOutgoingCopies(DataDir& dir, DupeEntry fingerprint,
                         std::span<const PostLine> lines, PostHeader header,
                         const UserRecord& author);

}  // namespace murivane::store
