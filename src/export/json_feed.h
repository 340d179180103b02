// The wall as a JSON document (UTF-8) for web apps and other BBS software:
// the posts of the bulletins, oldest first.
//
//   {"title": "Murivane V...",   base::ReleaseTitle(), as the bulletins
//    "bbs": {"name": "...", "address": "1:2/3" or null},
//    "posts": [
//      {"author": "...",        the alias the bulletin shows, "Anonymous"
//                               (or "Unknown" for a lost author)
//       "anonymous": false,
//       "bbs": "..." or null,   the BBS the post was written on
//       "origin": "2:5/7" or null,   its address
//       "date": "1996-02-01" or null,
//       "lines": [[run, ...], ...],  the post's lines
//       "footer": [run, ...]},       its footer row as the bulletin shows it
//      ...]}
//
//   run: {"text": "...", "fore": 0..15, "back": 0..7}
//
// A post tells what its footer row tells, by the same rules as the
// bulletins (wall/page/footer.h), and every field is always there, null
// where the wall keeps it back, so that a reader finds one shape:
//
//   - "date" is null when the wall's settings show no dates;
//   - "origin" is null for a post written here, and wherever the footer
//     row names no origin (InterBBS echo off, or this BBS has no address);
//   - "bbs" is this BBS's name for a post written here, the name Sig.Dat
//     gives a post from elsewhere (null when it has none), and null
//     whenever echo is off.
//
// Texts are CP437 turned into Unicode (see web_text.h); every run carries
// the colours resolved as the ANSI bulletin shows them, so a reader needs no
// keep-colour rule. The real names of users are never in the feed, as the
// bulletins never show them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "export/colour_runs.h"
#include "store/records.h"
#include "wall/page/footer.h"

namespace murivane::exporter {

struct PostFacts {
  std::string author;  // CP437
  bool anonymous = false;
  std::optional<std::string> bbs;  // CP437
  std::optional<store::NetAddress> origin;
  std::optional<store::StoredDate> date;
};

// What the feed says of `post`: what the exported footer rows show of it
// (wall::RulesForExport).
PostFacts FactsOf(const store::PostHeader& post, const wall::WallLists& wall);

class FeedWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // `title` and the name in `own` are CP437. Without a sink the bytes
  // collect in bytes(); with one they are handed to it in pieces of about
  // 64 KiB, and at Finish().
  FeedWriter(std::string_view title, const store::BbsSignature& own,
             Sink sink = {});

  void BeginPost(const PostFacts& facts);
  void Line(const ColourRuns& runs);
  // The footer row; it ends the post.
  void Footer(const ColourRuns& runs);
  void Finish();

  const std::string& bytes() const { return out_; }

 private:
  void String(std::string_view cp437);
  void Runs(const ColourRuns& runs);

  static constexpr std::size_t kChunk = 64 * 1024;
  Sink sink_;
  std::string out_;
  bool firstPost_ = true;
  bool firstLine_ = true;
};

}  // namespace murivane::exporter
