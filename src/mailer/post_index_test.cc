// The index of the posts on the wall lives across the batches of an IN run:
// made once, it follows the posts the run stores, and is made again only
// when another program changed the posts or the users.
#include "mailer/post_index.h"

#include "mailer/merge.h"
#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

using store::PostHeader;
using store::PostLine;

class PostIndexTest : public MailerFixture {
 protected:
  Wall wall;
  store::DataDir dir{wall.home(), clock};
  store::WallData data{dir};
  PostIndex index;

  KnownPost Copy(const std::string& author, const std::string& text) {
    KnownPost p;
    p.author = author;
    p.date = {2026, 12, 1};
    p.origin = {2, 250, 10};
    p.lines = Text({text});
    return p;
  }

  void WritePost(const std::string& author, const std::string& text) {
    std::vector<store::UserRecord> users = {Author(author)};
    WriteRecordFile(wall / "Users.Dat", users);
    PostHeader h;
    h.author = 1;
    h.date = {2026, 12, 1};
    h.origin = {2, 250, 10};
    h.firstLine = h.lastLine = 1;
    WriteRecordFile<PostHeader>(wall / "Msgs.Dat", {h});
    WriteRecordFile(wall / "MsgTxt.Dat", Text({text}));
  }

  // A batch's start, as the merge has it: the lock taken, the changes
  // noted, the lists read and the index followed.
  void Batch() {
    store::WallLock lock(dir, kMergeLock);
    index.NoteChanges(lock);
    data.Load(lock);
    index.Follow(data);
    index.Remember(lock);
  }
};

TEST_F(PostIndexTest, MadeOnceAndAgainWhenAnotherProgramChangedThePosts) {
  WritePost("Anna", "first");
  Batch();
  EXPECT_TRUE(index.Holds(Copy("Anna", "first"), {}));
  EXPECT_FALSE(index.Holds(Copy("Anna", "second"), {}));

  // Files changed without a program's mark are not read again: the index
  // is not made anew for every batch.
  WritePost("Anna", "second");
  Batch();
  EXPECT_TRUE(index.Holds(Copy("Anna", "first"), {}));

  // Another program's change raises the counters.
  {
    store::WallLock lock(dir, kMergeLock);
    lock.Touch(store::Bit(store::kPosts));
  }
  Batch();
  EXPECT_FALSE(index.Holds(Copy("Anna", "first"), {}));
  EXPECT_TRUE(index.Holds(Copy("Anna", "second"), {}));

  // A user renamed by the sysop: his posts are known by the new name.
  {
    store::WallLock lock(dir, kMergeLock);
    lock.Touch(store::Bit(store::kUsers));
  }
  WriteRecordFile<store::UserRecord>(wall / "Users.Dat", {Author("Annie")});
  Batch();
  EXPECT_TRUE(index.Holds(Copy("Annie", "second"), {}));
  EXPECT_FALSE(index.Holds(Copy("Anna", "second"), {}));
}

TEST_F(PostIndexTest, PostsAddedAreKnownAndFoundByFingerprint) {
  Batch();
  EXPECT_EQ(index.size(), 0u);
  KnownPost added = Copy("Anna", "merged");
  index.Add(added, 77);
  EXPECT_TRUE(index.Holds(added, {}));
  ASSERT_EQ(index.WithFingerprint(77).size(), 1u);
  EXPECT_EQ(index.WithFingerprint(77)[0]->lines, added.lines);
  EXPECT_TRUE(index.WithFingerprint(78).empty());
}

}  // namespace
}  // namespace murivane::mailer
