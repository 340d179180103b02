// The posts a wall holds, found by what they are, for murlink IN: a copy of
// a post that comes back from the network is known for as long as the wall
// holds the post, whether or not its fingerprint is still among the newest
// that Dupe.Dat keeps.
//
// A post is its author's name, its origin, date and anonymity, and its
// lines up to the last one with text (store/post_content.h). Posts lie in
// buckets by the key of all of that, and a copy is known when a post of its
// bucket is the same in every part.
//
// A post the sysop changed (its lines, or its anonymity) is known by what
// it was, too: Edits.Dat (store/edited_posts.h) holds its key from before
// the change, and a copy with that key is known while a post of its
// author, date and origin is on the wall.
//
// Between a copy and the post an earlier copy left on the wall stands the
// bad-word filter, which puts random symbols in place of a word without
// replacement. So a copy also matches a post that holds its lines as the
// filter leaves them, whatever filler symbols stand in the filtered places;
// the hash counts every filler symbol as one.
//
// For the fingerprint rule (mailer/merge.h) the index also finds the posts
// by the fingerprint they have with their author's record here.
//
// The index is made from Users.Dat, Msgs.Dat, MsgTxt.Dat and Edits.Dat in
// one pass and
// follows the posts the merge stores. It is made again only when another
// program changed the posts or the users since (their change counters in
// Wall.Lck), so that an IN run makes it once, however many batches it
// merges.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/post_content.h"
#include "store/records.h"
#include "store/wall_data.h"
#include "store/wall_lock.h"

namespace murivane::mailer {

struct KnownPost {
  std::string author;
  std::uint8_t anonymous = 0;  // 0 or 1
  store::StoredDate date;
  store::NetAddress origin;
  // Up to the last line with text, terminal controls blanked.
  std::vector<store::PostLine> lines;
};

using store::ComparableLines;

class PostIndex {
 public:
  // Call under the merge's lock before its first change: forgets the index
  // when another program changed the posts or the users since Remember.
  void NoteChanges(const store::WallLock& lock);
  // Makes the index from the wall's lists, as just read under the lock,
  // MsgTxt.Dat and Edits.Dat, unless it is still true.
  void Follow(store::WallData& wall);
  // Call after the merge's commit, still under its lock.
  void Remember(const store::WallLock& lock);

  // Whether the wall holds `copy` (its lines as received, comparable),
  // unfiltered or as `badWords` filter it, as it is or as it was before
  // the sysop changed it.
  bool Holds(const KnownPost& copy, const store::BadWordList& badWords) const;
  // The posts whose fingerprint with their author's record here is `f`.
  std::vector<const KnownPost*> WithFingerprint(store::DupeEntry f) const;
  // A post the merge stored (its lines comparable), with its fingerprint
  // here.
  void Add(KnownPost post, store::DupeEntry fingerprintHere);

  std::size_t size() const { return posts_.size(); }

 private:
  // The bucket of `post` with `lines` in its place.
  static std::uint64_t KeyOf(const KnownPost& post,
                             const std::vector<store::PostLine>& lines);
  // The key of the post's author, date and origin alone.
  static std::uint64_t AuthorAndDateKey(const KnownPost& post);
  // A post of the copy's author, date and origin is on the wall.
  bool HasPostLike(const KnownPost& copy) const;
  // `filtered` and `other` are the copy's lines filtered twice with
  // different filler symbols (both the raw lines when nothing is filtered).
  bool Find(const KnownPost& copy, const std::vector<store::PostLine>& filtered,
            const std::vector<store::PostLine>& other) const;

  std::vector<KnownPost> posts_;
  std::unordered_multimap<std::uint64_t, std::size_t> byContent_;
  // The keys of the posts' author, date and origin (no lines).
  std::unordered_set<std::uint64_t> byAuthorAndDate_;
  // The keys of changed posts before the change.
  std::unordered_set<std::uint64_t> edited_;
  std::unordered_multimap<store::DupeEntry, std::size_t> byFingerprint_;
  bool current_ = false;
  std::uint64_t usersCounter_ = 0;
  std::uint64_t postsCounter_ = 0;
};

}  // namespace murivane::mailer
