// Transactions and their journal: whole or not at all, in the program that
// fails and for whoever comes after one that was killed.
#include "store/transaction.h"

#include <optional>

#include "store/journal.h"
#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

TEST(Journal, RoundTripsAndRefusesAnythingDamaged) {
  Journal undo{JournalPhase::kUndo,
               static_cast<std::uint16_t>(Bit(kUsers)),
               {JournalEntry::Appended("Users.Dat", 218),
                JournalEntry::Appended("Outfiles/DUPE.DAT", -1),
                JournalEntry::NewVersion("Sig.Dat.new")}};
  Journal redo{JournalPhase::kRedo,
               static_cast<std::uint16_t>(Bit(kPosts)),
               {JournalEntry::Rename("Msgs.Dat.new", "Msgs.Dat"),
                JournalEntry::Write("Msgs.Dat", 38, {1, 2, 3}),
                JournalEntry::Erase("/var/inbound/MR123456.MRV")}};
  for (const Journal& j : {undo, redo}) {
    std::vector<std::uint8_t> bytes = EncodeJournal(j);
    EXPECT_EQ(DecodeJournal(bytes), j);
    // Cut short, one byte changed, or one byte more: not a journal.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 2})
      EXPECT_FALSE(DecodeJournal(std::span(bytes).first(cut)));
    for (std::size_t at : {std::size_t{0}, std::size_t{9}, bytes.size() - 1}) {
      std::vector<std::uint8_t> bent = bytes;
      bent[at] ^= 0x20;
      EXPECT_FALSE(DecodeJournal(bent)) << at;
    }
    bytes.push_back(0);
    EXPECT_FALSE(DecodeJournal(bytes));
  }
  // An undo step in a redo journal does not belong there, nor does a path
  // out of the door directory, other than an erased packet's.
  for (const JournalEntry& wrong :
       {JournalEntry::Appended("Users.Dat", 0),
        JournalEntry::Write("/etc/motd", 0, {1}),
        JournalEntry::Rename("Msgs.Dat.new", "../Msgs.Dat"),
        JournalEntry::Erase("Infiles/../../x")}) {
    Journal bad = redo;
    bad.entries.push_back(wrong);
    EXPECT_FALSE(DecodeJournal(EncodeJournal(bad)));
  }
}

class TransactionTest : public WallFixture {
 protected:
  void SetUp() override {
    Write<DupeEntry>(names::kDupe, {1, 2});
    Write<UserRecord>(names::kUsers, {User("Ann", today())});
  }
  bool JournalThere() { return std::filesystem::exists(tmp / "Wall.Jnl"); }
};

TEST_F(TransactionTest, CommitMakesEveryChangeAndLeavesNoJournal) {
  {
    Transaction t(dir, {.write = Bit(kDupes) | Bit(kUsers) | Bit(kQueue)});
    t.Begin({names::kDupe, names::kOutDupe}, {names::kUsers});
    t.Append(names::kDupe, 4).AppendRecord(DupeEntry{3});
    std::filesystem::create_directory(tmp / "Outfiles");
    t.Append(names::kOutDupe, 4).AppendRecord(DupeEntry{3});
    WriteRecords(t.Rewrite(names::kUsers, kUserRecordSize),
                 std::vector<UserRecord>{User("Bob", today())});
    t.WriteAtCommit(names::kDupe, 0, {9, 0, 0, 0});
    EXPECT_TRUE(JournalThere());
    t.Commit();
  }
  EXPECT_EQ(Read<DupeEntry>(names::kDupe), (std::vector<DupeEntry>{9, 2, 3}));
  EXPECT_EQ(Read<DupeEntry>(names::kOutDupe), std::vector<DupeEntry>{3});
  EXPECT_EQ(Read<UserRecord>(names::kUsers).at(0).name, "Bob");
  EXPECT_FALSE(JournalThere());
  EXPECT_FALSE(std::filesystem::exists(tmp / "Users.Dat.new"));
}

TEST_F(TransactionTest, AnErrorBeforeCommitUndoesEverything) {
  std::filesystem::create_directory(tmp / "Outfiles");
  try {
    Transaction t(dir, {.write = Bit(kDupes) | Bit(kUsers) | Bit(kQueue)});
    t.Begin({names::kDupe, names::kOutDupe}, {names::kUsers});
    t.Append(names::kDupe, 4).AppendRecord(DupeEntry{3});
    t.Append(names::kOutDupe, 4).AppendRecord(DupeEntry{3});
    WriteRecords(t.Rewrite(names::kUsers, kUserRecordSize),
                 std::vector<UserRecord>{User("Bob", today())});
    throw base::RunTimeError(101, "disk full");
  } catch (const base::RunTimeError&) {
  }
  EXPECT_EQ(Read<DupeEntry>(names::kDupe), (std::vector<DupeEntry>{1, 2}));
  // A queue file the transaction created is gone again.
  EXPECT_FALSE(std::filesystem::exists(tmp / "Outfiles" / "DUPE.DAT"));
  EXPECT_EQ(Read<UserRecord>(names::kUsers).at(0).name, "Ann");
  EXPECT_FALSE(std::filesystem::exists(tmp / "Users.Dat.new"));
  EXPECT_FALSE(JournalThere());
}

// What a transaction killed half-way leaves: its journal, its appends and
// its new versions. The next program that takes any of its resources puts
// it right first, taking the rest of its resources to do so.
TEST_F(TransactionTest, AKilledUndoIsUndoneByTheNextToTakeAResource) {
  testing::WriteBytes(tmp / "Users.Dat.new", {1, 2, 3});
  WriteJournal(tmp.path(),
               {JournalPhase::kUndo,
                static_cast<std::uint16_t>(Bit(kDupes) | Bit(kUsers)),
                {JournalEntry::Appended("Dupe.Dat", 8),
                 JournalEntry::NewVersion("Users.Dat.new")}});
  WriteRecordFile<DupeEntry>(tmp / "Dupe.Dat", {1, 2, 3, 4});
  {
    // A reader of something else leaves it alone.
    WallLock other(dir, {.read = Bit(kPosts)});
    EXPECT_TRUE(JournalThere());
  }
  WallLock reader(dir, {.read = Bit(kDupes)});
  EXPECT_FALSE(JournalThere());
  EXPECT_EQ(Read<DupeEntry>(names::kDupe), (std::vector<DupeEntry>{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(tmp / "Users.Dat.new"));
  // It took the journal's resources for writing to do it.
  EXPECT_TRUE(reader.HoldsForWriting(kUsers));
}

// Killed between two renames of a compaction: the redo journal finishes
// the others, so the files belong together again.
TEST_F(TransactionTest, AKilledRedoIsFinished) {
  Write<PostHeader>(names::kMsgs, {PostHeader{}});
  Write<PostLine>("MsgTxt.Dat.new", Lines("new", 2));
  Write<PostHeader>("Msgs.Dat.new", {PostHeader{}, PostHeader{}});
  WriteJournal(tmp.path(),
               {JournalPhase::kRedo,
                static_cast<std::uint16_t>(Bit(kUsers) | Bit(kPosts)),
                {JournalEntry::Rename("Users.Dat.new", "Users.Dat"),
                 JournalEntry::Rename("MsgTxt.Dat.new", "MsgTxt.Dat"),
                 JournalEntry::Rename("Msgs.Dat.new", "Msgs.Dat"),
                 JournalEntry::Erase("Infiles/gone.dat")}});
  WallLock lock(dir, {.read = Bit(kPosts)});
  EXPECT_FALSE(JournalThere());
  EXPECT_EQ(Read<PostLine>(names::kMsgTxt), Lines("new", 2));
  EXPECT_EQ(Read<PostHeader>(names::kMsgs).size(), 2u);
  EXPECT_EQ(Read<UserRecord>(names::kUsers).at(0).name, "Ann");  // done
}

// A redo journal that reached the disk before the new version it renames
// (a power cut): the copy is gone, so what it was a copy of stays.
TEST_F(TransactionTest, ARedoWhoseCopyIsLostErasesNothing) {
  std::filesystem::create_directory(tmp / "Outfiles");
  Write<DupeEntry>(names::kOutDupe, {5});
  WriteJournal(
      tmp.path(),
      {JournalPhase::kRedo,
       static_cast<std::uint16_t>(Bit(kQueue)),
       {JournalEntry::Rename("Outfiles/TEMP.ZIP.new", "Outfiles/TEMP.ZIP"),
        JournalEntry::Erase("Outfiles/DUPE.DAT")}});
  WallLock lock(dir, {.read = Bit(kQueue)});
  EXPECT_FALSE(JournalThere());
  EXPECT_EQ(Read<DupeEntry>(names::kOutDupe), std::vector<DupeEntry>{5});
}

TEST_F(TransactionTest, ReplaceFileTakesItsResource) {
  ReplaceFile(dir, kDupes, names::kDupe, std::vector<DupeEntry>{7});
  EXPECT_EQ(Read<DupeEntry>(names::kDupe), std::vector<DupeEntry>{7});
  WallLock lock(dir, {.read = Bit(kDupes)});
  EXPECT_GT(lock.Counter(kDupes), 0u);
}

}  // namespace
}  // namespace murivane::store
