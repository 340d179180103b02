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

#include <array>
#include <span>
#include <string_view>

#include "store/file_names.h"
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

class Transaction;

// The queue's post files, which a transaction that queues posts names for
// appending (with kQueue among its resources).
inline constexpr std::array<std::string_view, 4> kQueuedPostFiles = {
    names::kOutMsgTxt, names::kOutMsgs, names::kOutUsers, names::kOutDupe};

// Appends one post to the queue of `t`: its lines up to the last with text,
// the header (line numbers into the queued MSGTXT.DAT, author as given),
// the author's record and the fingerprint. A post without any text is not
// queued: returns false.
bool QueuePost(Transaction& t, DupeEntry fingerprint,
               std::span<const PostLine> lines, PostHeader header,
               const UserRecord& author);

// The same as a transaction of its own.
bool WriteOutgoingCopies(DataDir& dir, DupeEntry fingerprint,
                         std::span<const PostLine> lines, PostHeader header,
                         const UserRecord& author);

}  // namespace murivane::store
