// The write-ahead log: its records whole or not at all, the files checked
// against it by whoever takes a lock, a change written again after its
// writer died, and the log emptied before files are written anew.
#include "store/write_ahead_log.h"

#include "store/testing/wall_fixture.h"
#include "store/transaction.h"

namespace murivane::store {
namespace {

namespace fs = std::filesystem;

const LogRecord kRecord = {
    {kPosts, "MsgTxt.Dat", 324, {1, 2, 3}},
    {kQueue, "Outfiles/Msgs.dat", 0, std::vector<std::uint8_t>(19, 7)},
    {kUsers, "Users.Dat", 109, {9}}};

std::vector<std::uint8_t> LogBytes(std::uint64_t salt,
                                   const std::vector<LogRecord>& records) {
  std::vector<std::uint8_t> bytes = EncodeLogHeader(salt);
  for (const LogRecord& r : records) {
    std::vector<std::uint8_t> more = EncodeLogRecord(salt, r);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

TEST(WriteAheadLog, ARecordCountsOnlyWhole) {
  const LogRecord second = {{kDupes, "Dupe.Dat", 8, {4, 3, 2, 1}}};
  std::vector<std::uint8_t> bytes = LogBytes(77, {kRecord, second});
  std::optional<LogContents> log = DecodeLog(bytes);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->records, (std::vector<LogRecord>{kRecord, second}));
  EXPECT_EQ(log->validEnd, bytes.size());
  EXPECT_EQ(log->resources,
            Bit(kPosts) | Bit(kQueue) | Bit(kUsers) | Bit(kDupes));
  // Cut anywhere inside the second record (a power cut while it was
  // written): the first stands alone.
  const std::size_t firstEnd =
      kLogHeaderSize + EncodeLogRecord(77, kRecord).size();
  for (std::size_t cut = firstEnd; cut < bytes.size(); ++cut) {
    log = DecodeLog(std::span(bytes).first(cut));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->records.size(), 1u) << cut;
    EXPECT_EQ(log->validEnd, firstEnd);
  }
  // One byte changed in the second record, or a record of another round
  // (salt) behind the first: the log ends before it.
  std::vector<std::uint8_t> bent = bytes;
  bent[bytes.size() - 12] ^= 1;
  EXPECT_EQ(DecodeLog(bent)->records.size(), 1u);
  std::vector<std::uint8_t> stale = LogBytes(77, {kRecord});
  std::vector<std::uint8_t> old = EncodeLogRecord(76, second);
  stale.insert(stale.end(), old.begin(), old.end());
  EXPECT_EQ(DecodeLog(stale)->records.size(), 1u);
  // Not a log at all.
  EXPECT_FALSE(DecodeLog(std::span(bytes).first(kLogHeaderSize - 1)));
  bent = bytes;
  bent[0] = 'X';
  EXPECT_FALSE(DecodeLog(bent));
}

TEST(WriteAheadLog, PathsStayInsideTheDoorDirectory) {
  for (const char* path :
       {"/etc/passwd", "../Users.Dat", "Outfiles/../../x", ""}) {
    LogRecord bad = {{kUsers, path, 0, {1}}};
    EXPECT_TRUE(DecodeLog(LogBytes(5, {bad}))->records.empty()) << path;
  }
}

class LoggedTransactionTest : public WallFixture {
 protected:
  void SetUp() override {
    fs::create_directory(tmp / "Outfiles");
    Write<UserRecord>(names::kUsers, {User("Ann", today())});
    Write<DupeEntry>(names::kDupe, {1});
  }
  LogContents Log() { return ReadLog(tmp.path()); }

  // A logged change of Users.Dat and Dupe.Dat.
  void Change(const std::string& name, DupeEntry d) {
    Transaction t(dir, {.write = Bit(kUsers) | Bit(kDupes)}, Durability::kLog);
    t.Begin({names::kUsers, names::kDupe}, {});
    t.Append(names::kUsers, kUserRecordSize).AppendRecord(User(name, today()));
    t.Append(names::kDupe, kDupeEntrySize).AppendRecord(d);
    t.Commit();
  }
};

TEST_F(LoggedTransactionTest, ACommitIsOneRecordAndTheFilesHoldIt) {
  Change("Bob", 2);
  Change("Cid", 3);
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[2].name, "Cid");
  EXPECT_EQ(Read<DupeEntry>(names::kDupe), (std::vector<DupeEntry>{1, 2, 3}));
  LogContents log = Log();
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[1][0].offset, 2 * kUserRecordSize);
  EXPECT_EQ(log.records[1][1].offset, 2 * kDupeEntrySize);
  EXPECT_TRUE(LogInFiles(tmp.path(), log, ~0u));
  // A reader finds nothing to do and leaves the log alone.
  { WallLock reader(dir, {.read = Bit(kUsers)}); }
  EXPECT_EQ(Log().records.size(), 2u);
  // A change that writes a file anew empties it into the files first.
  ReplaceFile(dir, kSignatures, names::kSig, std::vector<BbsSignature>{});
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 3u);
}

TEST_F(LoggedTransactionTest, NothingReachesTheFilesBeforeCommit) {
  {
    Transaction t(dir, {.write = Bit(kUsers)}, Durability::kLog);
    t.Begin({names::kUsers}, {});
    SharedFile& users = t.Append(names::kUsers, kUserRecordSize);
    users.AppendRecord(User("Bob", today()));
    EXPECT_EQ(users.RecordCount(), 2u);  // the transaction sees its own
    EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 1u);
    // Dropped without a commit (an error unwinding).
  }
  EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 1u);
  EXPECT_TRUE(Log().empty());
}

// The writer died after its record was in place but before the files held
// all of it (a kill), or the system never wrote the files out (a power
// cut): whoever takes one of its resources writes it again.
TEST_F(LoggedTransactionTest, ARecordTheFilesLackIsWrittenAgain) {
  Change("Bob", 2);
  WriteRecordFile<UserRecord>(tmp / "Users.Dat", {User("Ann", today())});
  WriteRecordFile<DupeEntry>(tmp / "Dupe.Dat", {1, 0x55});  // torn
  {
    // A reader of something else has no business with it.
    WallLock other(dir, {.read = Bit(kPosts)});
    EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 1u);
  }
  WallLock reader(dir, {.read = Bit(kDupes)});
  EXPECT_TRUE(reader.HoldsForWriting(kUsers));  // widened to do it
  EXPECT_EQ(Read<UserRecord>(names::kUsers).back().name, "Bob");
  EXPECT_EQ(Read<DupeEntry>(names::kDupe), (std::vector<DupeEntry>{1, 2}));
  EXPECT_TRUE(Log().empty());
  EXPECT_GT(reader.Counter(kUsers), 0u);  // lists read before are stale
}

// A queue file that a logged change makes is written only from the log,
// so a power cut can take it away with the change, or the log brings it.
TEST_F(LoggedTransactionTest, AFileTheChangeMakesComesBackFromTheLog) {
  {
    Transaction t(dir, {.write = Bit(kQueue)}, Durability::kLog);
    t.Begin({names::kOutDupe}, {});
    SharedFile& queued = t.Append(names::kOutDupe, kDupeEntrySize);
    EXPECT_FALSE(fs::exists(tmp / "Outfiles" / "DUPE.DAT"));
    queued.AppendRecord(DupeEntry{8});
    t.Commit();
  }
  fs::remove(tmp / "Outfiles" / "DUPE.DAT");
  { WallLock reader(dir, {.read = Bit(kQueue)}); }
  EXPECT_EQ(Read<DupeEntry>(names::kOutDupe), std::vector<DupeEntry>{8});
}

TEST_F(LoggedTransactionTest, InPlaceWritesGoThroughTheLogToo) {
  {
    Transaction t(dir, {.write = Bit(kUsers)}, Durability::kLog);
    UserRecord ann = User("Ann", today());
    ann.access = kTwit;
    std::vector<std::uint8_t> bytes(kUserRecordSize);
    Encode(ann, bytes);
    t.WriteAtCommit(names::kUsers, 0, bytes);
    t.Commit();
  }
  EXPECT_EQ(Read<UserRecord>(names::kUsers).at(0).access, kTwit);
  ASSERT_EQ(Log().records.size(), 1u);
  // The log wins where a later record covers an earlier one.
  Change("Bob", 2);
  EXPECT_TRUE(LogInFiles(tmp.path(), Log(), ~0u));
}

// A log that has grown is emptied by a door between two screens, not in a
// caller's save; one that nobody empties stops growing all the same.
TEST_F(LoggedTransactionTest, ABigLogIsEmptiedBetweenScreensOrBeforeItGrows) {
  // Changes of 300 users each (32,700 bytes).
  auto change = [&] {
    Transaction t(dir, {.write = Bit(kUsers)}, Durability::kLog);
    t.Begin({names::kUsers}, {});
    for (int i = 0; i < 300; ++i)
      t.Append(names::kUsers, kUserRecordSize).AppendRecord(User("B", today()));
    t.Commit();
  };
  for (int i = 0; i < 3; ++i) change();
  ASSERT_GT(Log().validEnd, kLogCheckpointSize);
  EXPECT_EQ(Log().records.size(), 3u);  // no save paid for a checkpoint
  WallData door(dir);
  door.Refresh();
  EXPECT_TRUE(Log().empty());

  std::size_t changes = 0;
  while (Log().validEnd + 300 * kUserRecordSize <= kLogMaxSize) {
    change();
    ++changes;
  }
  change();
  EXPECT_EQ(Log().records.size(), 1u);
  EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 1 + 300 * (changes + 4));
}

// Where records overlap, the later one is what the file must hold.
TEST_F(LoggedTransactionTest, TheFilesAreCheckedAgainstTheLaterRecord) {
  LogContents log;
  log.records = {
      {{kDupes, "Dupe.Dat", 0, {1, 1, 1, 1, 1, 1, 1, 1}}},
      {{kDupes, "Dupe.Dat", 3, {2, 2}}, {kDupes, "Dupe.Dat", 8, {3, 3, 3, 3}}}};
  struct Case {
    std::vector<std::uint8_t> file;
    bool inFiles;
  };
  for (const Case& c :
       {Case{{1, 1, 1, 2, 2, 1, 1, 1, 3, 3, 3, 3}, true},
        Case{{1, 1, 1, 2, 2, 1, 1, 1, 3, 3, 3, 3, 9}, true},  // more behind
        Case{{1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3}, false},    // the first
        Case{{1, 1, 1, 2, 2, 1, 1, 1, 3, 3, 3}, false},       // cut short
        Case{{1, 1, 1, 2, 2, 1, 1, 1}, false}}) {
    testing::WriteBytes(tmp / "Dupe.Dat", c.file);
    EXPECT_EQ(LogInFiles(tmp.path(), log, Bit(kDupes)), c.inFiles);
    EXPECT_TRUE(LogInFiles(tmp.path(), log, Bit(kUsers)));  // not held
  }
}

TEST_F(LoggedTransactionTest, ALoggedTransactionWritesNothingAnew) {
  Transaction t(dir, {.write = Bit(kUsers)}, Durability::kLog);
  EXPECT_THROW(t.Begin({}, {names::kUsers}), std::logic_error);
  EXPECT_THROW(t.EraseAtCommit("Users.Dat"), std::logic_error);
}

}  // namespace
}  // namespace murivane::store
