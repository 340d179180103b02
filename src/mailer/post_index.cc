#include "mailer/post_index.h"

#include <string_view>
#include <utility>

#include "base/terminal_text.h"
#include "store/bad_words.h"
#include "store/edited_posts.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/post_lines.h"

namespace murivane::mailer {
namespace {

using store::PostLine;

bool IsFiller(char c) {
  return store::kFillerSymbols.find(c) != std::string_view::npos;
}

// Filler symbols drawn from two sets that share none, so that the places
// the filter fills are where two filterings differ.
store::RandomSource Alternating(unsigned first) {
  return [first, n = 0u](unsigned) mutable { return first + n++ % 2; };
}

// Every part of the post but its lines.
bool SameHeader(const KnownPost& a, const KnownPost& b) {
  return a.author == b.author && a.anonymous == b.anonymous &&
         a.date == b.date && a.origin == b.origin;
}

// `stored` holds `filtered` where it equals `other`, and a filler symbol
// where the two differ.
bool SameLine(const PostLine& stored, const PostLine& filtered,
              const PostLine& other) {
  if (stored.colours != filtered.colours ||
      stored.text.size() != filtered.text.size() ||
      other.text.size() != filtered.text.size())
    return false;
  for (std::size_t i = 0; i < stored.text.size(); ++i) {
    if (filtered.text[i] == other.text[i] ? stored.text[i] != filtered.text[i]
                                          : !IsFiller(stored.text[i]))
      return false;
  }
  return true;
}

}  // namespace

void PostIndex::NoteChanges(const store::WallLock& lock) {
  if (current_ && (lock.Counter(store::kUsers) != usersCounter_ ||
                   lock.Counter(store::kPosts) != postsCounter_))
    current_ = false;
}

void PostIndex::Remember(const store::WallLock& lock) {
  usersCounter_ = lock.Counter(store::kUsers);
  postsCounter_ = lock.Counter(store::kPosts);
}

void PostIndex::Follow(store::WallData& wall) {
  if (current_) return;
  posts_.clear();
  byContent_.clear();
  byAuthorAndDate_.clear();
  byFingerprint_.clear();
  edited_.clear();
  for (const store::EditEntry& e : store::LoadRecords<store::EditEntry>(
           wall.dataDir(), store::names::kEdits))
    edited_.insert(e.before);
  posts_.reserve(static_cast<std::size_t>(wall.postCount()));
  store::PostLineReader reader(wall.dataDir(), store::OpenKind::kOpen);
  std::vector<PostLine> lines;
  for (const store::PostHeader& h : wall.posts) {
    const store::UserRecord* author =
        h.author >= 1 && h.author <= wall.userCount() ? wall.UserAt(h.author)
                                                      : nullptr;
    if (author == nullptr) continue;  // no name to know it by
    lines.resize(0);
    for (int n = h.firstLine;
         n <= h.lastLine &&
         n - h.firstLine < static_cast<int>(store::kMaxPostLines);
         ++n)
      reader.ReadInto(n, lines.emplace_back());
    KnownPost post;
    post.author = author->name;
    base::BlankTerminalControls(post.author);
    post.anonymous = h.anonymous != 0 ? 1 : 0;
    post.date = h.date;
    post.origin = h.origin;
    post.lines = ComparableLines(lines);
    Add(std::move(post), store::PostFingerprint(lines, *author, h));
  }
  current_ = true;
}

std::uint64_t PostIndex::KeyOf(const KnownPost& post,
                               const std::vector<PostLine>& lines) {
  return store::PostContentKey(post.author, post.anonymous != 0, post.date,
                               post.origin, lines);
}

std::uint64_t PostIndex::AuthorAndDateKey(const KnownPost& post) {
  return store::PostContentKey(post.author, false, post.date, post.origin, {});
}

bool PostIndex::HasPostLike(const KnownPost& copy) const {
  return byAuthorAndDate_.contains(AuthorAndDateKey(copy));
}

void PostIndex::Add(KnownPost post, store::DupeEntry fingerprintHere) {
  std::size_t at = posts_.size();
  byContent_.emplace(KeyOf(post, post.lines), at);
  byAuthorAndDate_.insert(AuthorAndDateKey(post));
  byFingerprint_.emplace(fingerprintHere, at);
  posts_.push_back(std::move(post));
}

bool PostIndex::Find(const KnownPost& copy,
                     const std::vector<PostLine>& filtered,
                     const std::vector<PostLine>& other) const {
  auto [first, last] = byContent_.equal_range(KeyOf(copy, filtered));
  for (auto it = first; it != last; ++it) {
    const KnownPost& stored = posts_[it->second];
    if (!SameHeader(stored, copy) || stored.lines.size() != filtered.size())
      continue;
    bool same = true;
    for (std::size_t k = 0; same && k < filtered.size(); ++k)
      same = SameLine(stored.lines[k], filtered[k], other[k]);
    if (same) return true;
  }
  return false;
}

bool PostIndex::Holds(const KnownPost& copy,
                      const store::BadWordList& badWords) const {
  if (Find(copy, copy.lines, copy.lines)) return true;
  // As it was before the sysop changed it, which is unfiltered or as the
  // filter left it.
  const bool edited = !edited_.empty() && HasPostLike(copy);
  if (edited && edited_.contains(KeyOf(copy, copy.lines))) return true;
  if (badWords.empty()) return false;
  std::vector<PostLine> filtered = copy.lines, other = copy.lines;
  store::FilterBadWords(filtered, badWords, Alternating(0));
  store::FilterBadWords(other, badWords, Alternating(2));
  if (filtered == copy.lines) return false;  // nothing to filter
  if (edited && edited_.contains(KeyOf(copy, filtered))) return true;
  return Find(copy, filtered, other);
}

std::vector<const KnownPost*> PostIndex::WithFingerprint(
    store::DupeEntry f) const {
  std::vector<const KnownPost*> out;
  auto [first, last] = byFingerprint_.equal_range(f);
  for (auto it = first; it != last; ++it) out.push_back(&posts_[it->second]);
  return out;
}

}  // namespace murivane::mailer
