// The sysop's changes to posts and users. Each is made at once to the files
// as they are when its locks are taken: the post or user is found again
// there (by what the sysop saw of it, or by name), the change is applied to
// what the files hold, and the lists are fresh afterwards.
#include <algorithm>

#include "store/edited_posts.h"
#include "store/file_names.h"
#include "store/post_append.h"
#include "store/post_content.h"
#include "store/post_lines.h"
#include "store/record_merge.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane::store {
namespace {

constexpr LockRequest kPostChange = {
    .read = Bit(kSettings) | Bit(kUsers) | Bit(kSignatures),
    .write = Bit(kPosts)};
constexpr LockRequest kUserChange = {
    .read = Bit(kSettings) | Bit(kPosts) | Bit(kSignatures),
    .write = Bit(kUsers)};
constexpr LockRequest kListChange = {.read = Bit(kSettings) | Bit(kSignatures),
                                     .write = Bit(kUsers) | Bit(kPosts)};

template <class Record>
std::vector<std::uint8_t> Encoded(const Record& r) {
  std::vector<std::uint8_t> bytes(kRecordSize<Record>);
  Encode(r, bytes);
  return bytes;
}

}  // namespace

PostRef WallData::RefOf(int n) {
  WallLock lock(dir_, {.read = kListResources});
  int* position = &n;
  RefreshLocked(lock, std::span(&position, 1));
  PostRef ref;
  const PostHeader* post = PostAt(n);
  if (post == nullptr || n < 1) return ref;
  ref.number = n;
  ref.header = *post;
  if (const UserRecord* author =
          post->author >= 1 ? UserAt(post->author) : nullptr)
    ref.authorName = author->name;
  PostLineReader reader(dir_, OpenKind::kOpen);
  for (int line = post->firstLine; line <= post->lastLine; ++line)
    ref.lines.push_back(reader.Read(line));
  return ref;
}

bool WallData::SameLines(const PostHeader& header,
                         std::span<const PostLine> lines) {
  if (header.lastLine - header.firstLine + 1 != static_cast<int>(lines.size()))
    return false;
  PostLineReader reader(dir_, OpenKind::kOpen);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (reader.Read(header.firstLine + static_cast<int>(i)) != lines[i])
      return false;
  return true;
}

namespace {

// What the post is before the change `t` makes, in Edits.Dat, so that a
// copy of it as it was is still known when it comes from the network.
void NoteEdit(Transaction& t, const PostRef& post, const PostHeader& header) {
  EditEntry before;
  before.before = PostContentKey(
      post.authorName, header.anonymous != 0, header.date, header.origin,
      ComparableLines({post.lines.begin(), post.lines.end()}));
  before.date = header.date;
  before.origin = header.origin;
  t.Append(names::kEdits, kEditEntrySize).AppendRecord(before);
}

}  // namespace

// The post's number in the fresh lists, 0 when it is gone. Its anonymity
// does not count: another sysop may have switched it.
int WallData::ResolveLocked(const PostRef& ref) {
  auto matches = [&](int n) {
    const PostHeader& h = posts[static_cast<std::size_t>(n - 1)];
    if (h.date != ref.header.date || h.origin != ref.header.origin)
      return false;
    const UserRecord* author = h.author >= 1 ? UserAt(h.author) : nullptr;
    if ((author != nullptr ? author->name : "") != ref.authorName) return false;
    return SameLines(h, ref.lines);
  };
  if (ref.number >= 1 && ref.number <= postCount() && matches(ref.number))
    return ref.number;
  for (int n = 1; n <= postCount(); ++n)
    if (matches(n)) return n;
  return 0;
}

void WallData::RewriteUsersAndPosts(Transaction& t) {
  t.Begin({}, {names::kUsers, names::kMsgs});
  WriteRecords(t.Rewrite(names::kUsers, kUserRecordSize), users);
  WriteRecords(t.Rewrite(names::kMsgs, kPostHeaderSize), posts);
  t.Commit();
  RememberCaller();
  RememberCounters(t.lock());
}

bool WallData::RemovePost(const PostRef& post,
                          std::optional<std::uint8_t> demoteTo) {
  Transaction t(dir_, kListChange);
  RefreshLocked(t.lock());
  int n = ResolveLocked(post);
  if (n == 0) return false;
  int author = posts[static_cast<std::size_t>(n - 1)].author;
  DeletePost(n);
  if (demoteTo && author >= 1 && author <= userCount() &&
      author != currentUser_)
    users[static_cast<std::size_t>(author - 1)].access = *demoteTo;
  RewriteUsersAndPosts(t);
  return true;
}

bool WallData::SetAnonymous(const PostRef& post, bool anonymous) {
  Transaction t(dir_, kPostChange, Durability::kLog);
  RefreshLocked(t.lock());
  int n = ResolveLocked(post);
  if (n == 0) return false;
  PostHeader& header = posts[static_cast<std::size_t>(n - 1)];
  if ((header.anonymous != 0) != anonymous) {
    t.Begin({names::kEdits}, {});
    NoteEdit(t, post, header);
  }
  header.anonymous = anonymous ? 1 : 0;
  t.WriteAtCommit(names::kMsgs,
                  static_cast<std::uint64_t>(n - 1) * kPostHeaderSize,
                  Encoded(header));
  t.Commit();
  RememberCounters(t.lock());
  return true;
}

// The new lines go behind all others; the old ones stay in MsgTxt.Dat until
// the next compaction.
bool WallData::ReplacePostLines(const PostRef& post,
                                std::span<const PostLine> lines) {
  Transaction t(dir_, kPostChange, Durability::kLog);
  RefreshLocked(t.lock());
  int n = ResolveLocked(post);
  if (n == 0) return false;
  t.Begin({names::kMsgTxt, names::kEdits}, {});
  PostHeader& header = posts[static_cast<std::size_t>(n - 1)];
  NoteEdit(t, post, header);
  std::tie(header.firstLine, header.lastLine) =
      AppendPostLines(t.Append(names::kMsgTxt, kPostLineSize), lines);
  t.WriteAtCommit(names::kMsgs,
                  static_cast<std::uint64_t>(n - 1) * kPostHeaderSize,
                  Encoded(header));
  t.Commit();
  RememberCounters(t.lock());
  return true;
}

bool WallData::ChangeUser(const UserRecord& before, const UserRecord& after) {
  Transaction t(dir_, kUserChange, Durability::kLog);
  RefreshLocked(t.lock());
  int n = FindUser(before.name);
  if (n == 0) return false;
  UserRecord& record = users[static_cast<std::size_t>(n - 1)];
  record = MergeUser(before, after, record);
  t.WriteAtCommit(names::kUsers,
                  static_cast<std::uint64_t>(n - 1) * kUserRecordSize,
                  Encoded(record));
  t.Commit();
  if (n == currentUser_) callerBase_ = record;
  RememberCounters(t.lock());
  return true;
}

bool WallData::RemoveUser(const std::string& name) {
  Transaction t(dir_, kListChange);
  RefreshLocked(t.lock());
  int n = FindUser(name);
  if (n == 0) return false;
  DeleteUser(n);
  RewriteUsersAndPosts(t);
  return true;
}

void WallData::RemoveAllPosts() {
  Transaction t(dir_, kListChange);
  RefreshLocked(t.lock());
  while (postCount() > 0) DeletePost(1);
  RewriteUsersAndPosts(t);
}

}  // namespace murivane::store
