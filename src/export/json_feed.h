// The wall as a JSON document (UTF-8) for web apps and other BBS software:
// the posts of the bulletins, oldest first.
//
//   {"title": "Murivane V1.40",
//    "bbs": {"name": "...", "address": "1:2/3" or null},
//    "posts": [
//      {"author": "...",        the alias the bulletin shows, "Anonymous"
//                               (or "Unknown" for a lost author)
//       "anonymous": false,
//       "bbs": "..." or null,   the BBS the post was written on, when known
//       "origin": "2:5/7" or null,   its address; null: written here
//       "date": "1996-02-01",
//       "lines": [[run, ...], ...],  the post's lines
//       "footer": [run, ...]},       its footer row as the bulletin shows it
//      ...]}
//
//   run: {"text": "...", "fore": 0..15, "back": 0..7}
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
  store::StoredDate date;
};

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
