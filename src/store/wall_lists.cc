// List access and the two deletions every part of the system uses.
#include "store/wall_data.h"

namespace murivane::store {

UserRecord* WallData::UserAt(int n) {
  if (users.empty() || n > userCount()) return nullptr;
  return &users[static_cast<std::size_t>(n <= 1 ? 0 : n - 1)];
}

PostHeader* WallData::PostAt(int n) {
  if (posts.empty() || n > postCount()) return nullptr;
  return &posts[static_cast<std::size_t>(n <= 1 ? 0 : n - 1)];
}

BbsSignature* WallData::FindSignature(const NetAddress& address) {
  for (BbsSignature& s : signatures)
    if (SameAddress(s.address, address)) return &s;
  return nullptr;
}

// Later posts move down one number; the records on disk stay until
// compaction.
void WallData::DeletePost(int n) {
  if (n < 1 || n > postCount()) return;
  for (UserRecord& u : users)
    if (u.lastRead >= n) --u.lastRead;
  if (newStart >= n) --newStart;
  posts.erase(posts.begin() + (n - 1));
}

// The last user moves into the freed number, and his posts follow him.
// Deleting the caller's own record leaves the session going on with a
// record that is not in the list: nothing is written back for it.
void WallData::DeleteUser(int n) {
  if (n < 1 || n > userCount()) return;
  int last = userCount();
  for (int i = 1; i <= postCount();) {
    PostHeader& post = posts[static_cast<std::size_t>(i - 1)];
    if (post.author == n) {
      DeletePost(i);
      continue;
    }
    if (post.author == last) post.author = static_cast<std::int16_t>(n);
    ++i;
  }
  if (currentUser_ == n) {
    detached_ = users[static_cast<std::size_t>(n - 1)];
    callerBase_.reset();
    currentUser_ = 0;
  } else if (currentUser_ == last) {
    currentUser_ = n;
  }
  users[static_cast<std::size_t>(n - 1)] = users.back();
  users.pop_back();
}

}  // namespace murivane::store
