// The road of a post between two walls: queued on A, packed and announced
// by OUT, carried (here: copied) to B's inbound, merged by IN.
#include <cstdlib>

#include "base/testing/exit_code.h"
#include "mailer/bso.h"
#include "mailer/handler_data.h"
#include "mailer/inbound.h"
#include "mailer/netmail.h"
#include "mailer/outbound.h"
#include "mailer/packet_plan.h"
#include "mailer/senders.h"
#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

using store::BbsSignature;
using store::DupeEntry;
using store::PostHeader;
using store::PostLine;
using store::UserRecord;

class RoundTripTest : public MailerFixture {
 protected:
  Wall a, b;

  void SetUp() override {
    Connect(a, b);
    // B's own wall: one post by its sysop.
    WriteRecordFile<PostLine>(b / "MsgTxt.Dat", Text({"hello"}));
    PostHeader h;
    h.author = 1;
    h.date = {2026, 12, 1};
    h.firstLine = h.lastLine = 1;
    WriteRecordFile<PostHeader>(b / "Msgs.Dat", {h});
    store::SystemSettings settings = store::NewSettings({2026, 12, 1});
    settings.echoOn = 1;
    WriteRecordFile<store::SystemSettings>(b / "SysInfo.Dat", {settings});
  }

  void Out(const Wall& wall) {
    store::DataDir dir(wall.home(), clock);
    ProcessOutbound(Load(wall), console, dir, failures);
  }
  void In(const Wall& wall) {
    store::DataDir dir(wall.home(), clock);
    RunInbound(Load(wall), console, dir, failures);
  }
  // OUT or IN with failures of their own: its exit code.
  int OutCode(const Wall& wall) {
    store::DataDir dir(wall.home(), clock);
    Failures own(console, errors);
    ProcessOutbound(Load(wall), console, dir, own);
    return own.code();
  }
  int InCode(const Wall& wall) {
    store::DataDir dir(wall.home(), clock);
    Failures own(console, errors);
    RunInbound(Load(wall), console, dir, own);
    return own.code();
  }
  std::vector<fs::path> Packets(const Wall& wall) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(wall / "Outfiles"))
      if (e.path().extension() == ".MRV") found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  // What the mailer does: the packet goes from A's Outfiles to B's inbound.
  void Carry(const fs::path& packet, const Wall& to) {
    fs::copy_file(packet, to.inbound() / packet.filename(),
                  fs::copy_options::overwrite_existing);
  }
  std::vector<std::string> Texts(const Wall& wall, const PostHeader& h) {
    std::vector<PostLine> all = ReadRecordFile<PostLine>(wall / "MsgTxt.Dat");
    std::vector<std::string> found;
    for (int i = h.firstLine; i <= h.lastLine; ++i)
      found.push_back(all.at(static_cast<std::size_t>(i - 1)).text);
    return found;
  }
  // What a packet holds: the first line of each post, the signatures, the
  // sender it names, and whether a hub's notes of its senders went along.
  struct PacketContents {
    std::vector<std::string> firstLines;
    std::vector<BbsSignature> signatures;
    std::string sender;
    bool senders = false;
  };
  PacketContents Contents(const fs::path& packet) {
    std::vector<PackEntry> entries;
    EXPECT_EQ(ReadPacket(packet, kPackedNames, entries).code, kUnpackOk);
    PacketContents got;
    std::vector<PostHeader> headers;
    std::vector<PostLine> lines;
    for (const PackEntry& e : entries) {
      auto records = [&](auto& into, std::size_t size) {
        for (std::size_t at = 0; at + size <= e.bytes.size(); at += size)
          store::Decode(std::span(e.bytes).subspan(at, size),
                        into.emplace_back());
      };
      if (e.name == "Msgs.dat") records(headers, store::kPostHeaderSize);
      if (e.name == "MSGTXT.DAT") records(lines, store::kPostLineSize);
      if (e.name == "SIG.DAT")
        records(got.signatures, store::kBbsSignatureSize);
      if (e.name == "SENDER.DAT")
        got.sender.assign(e.bytes.begin(), e.bytes.end());
      if (e.name == "SENDERS.DAT") got.senders = true;
    }
    for (const PostHeader& h : headers)
      got.firstLines.push_back(
          lines.at(static_cast<std::size_t>(h.firstLine - 1)).text);
    return got;
  }
  std::vector<std::string> DataFiles(const Wall& wall, const char* sub) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(wall / sub))
      if (e.path().extension() == ".DAT" || e.path().extension() == ".Dat" ||
          e.path().extension() == ".dat")
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(RoundTripTest, PostTravelsWithAuthorSignatureAndFingerprint) {
  UserRecord ann = Author("Ann");
  std::vector<PostLine> lines = Text({"darn fine wall", "", "line 3"});
  lines.push_back({"", ""});  // a trailing empty line is not sent
  DupeEntry f = Queue(a, ann, 3, lines);
  BbsSignature sigA{{2026, 12, 15}, {1, 234, 56}, "Wall A", "\x0B\xFF"};
  WriteRecordFile<BbsSignature>(a / "Outfiles/SIG.DAT", {sigA});
  testing::WriteText(b / "BadWord.TXT", "darn d*rn\r\n");

  Out(a);
  EXPECT_TRUE(DataFiles(a, "Outfiles").empty());
  EXPECT_FALSE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  ASSERT_EQ(Packets(a), std::vector<fs::path>{a / "Outfiles/MR593840.MRV"});
  std::optional<StoredMessage> msg =
      DecodeStoredMessage(testing::ReadBytes(a.netmail() / "1.MSG"));
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->subject, "^" + (a / "Outfiles/MR593840.MRV").string());
  EXPECT_EQ(msg->destNode, 57);
  EXPECT_EQ(msg->attribute, 0x0191);
  EXPECT_EQ(msg->text, "\x01INTL 1:234/57 1:234/56 \r\x01\r");
  EXPECT_EQ(
      std::system(
          ("unzip -tq " + Packets(a)[0].string() + " >/dev/null").c_str()),
      0);

  Carry(Packets(a)[0], b);
  In(b);
  EXPECT_TRUE(fs::is_empty(b.inbound()));
  EXPECT_TRUE(DataFiles(b, "Infiles").empty());
  std::vector<UserRecord> users = ReadRecordFile<UserRecord>(b / "Users.Dat");
  ASSERT_EQ(users.size(), 2u);
  UserRecord expected = ann;
  expected.lastOn = store::Today(clock);
  expected.lastRead = 0;
  EXPECT_EQ(users[1], expected);  // remote signature and preferences kept
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].author, 2);
  EXPECT_EQ(posts[1].date, store::Today(clock));
  EXPECT_EQ(posts[1].origin, (store::NetAddress{1, 234, 56}));
  EXPECT_EQ(Texts(b, posts[1]),
            (std::vector<std::string>{"d*rn fine wall", "", "line 3"}));
  EXPECT_EQ(ReadRecordFile<PostLine>(b / "MsgTxt.Dat")[3].colours,
            lines[2].colours);
  EXPECT_EQ(ReadRecordFile<DupeEntry>(b / "Dupe.Dat"),
            std::vector<DupeEntry>{f});
  EXPECT_EQ(ReadRecordFile<BbsSignature>(b / "Sig.Dat"),
            std::vector<BbsSignature>{sigA});
  EXPECT_TRUE(DataFiles(b, "Outfiles").empty());  // one destination: no hub

  // The same packet again merges nothing and is still taken away.
  Carry(a / "Outfiles/MR593840.MRV", b);
  In(b);
  EXPECT_EQ(ReadRecordFile<PostHeader>(b / "Msgs.Dat").size(), 2u);
  EXPECT_EQ(ReadRecordFile<UserRecord>(b / "Users.Dat").size(), 2u);
  EXPECT_TRUE(fs::is_empty(b.inbound()));
}

// Packets and queued files are told apart by name, so that every extension
// the set-up dialogue takes works both ways, DAT and ZIP included.
TEST_F(RoundTripTest, EveryPacketExtensionSendsAndMerges) {
  for (const char* extension : {"MRV", "DAT", "ZIP", "001", "dat"}) {
    SCOPED_TRACE(extension);
    Wall from, to;
    from.WriteConfig("1:234/56", "BINKLEY", {"1:234/57"}, extension);
    to.WriteConfig("1:234/57", "BINKLEY", {"1:234/56"}, extension);
    Load(to);
    Queue(from, Author("Ann"), 3, Text({std::string("sent as ") + extension}));
    out.str("");
    Out(from);
    EXPECT_EQ(out.str().find("No Outbound Mail Found."), std::string::npos);
    // The queue and TEMP.ZIP are gone, the packet stays for the mailer.
    std::vector<fs::path> packets;
    for (const auto& e : fs::directory_iterator(from / "Outfiles"))
      packets.push_back(e.path());
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].filename().string(),
              std::string("MR593840.") + extension);
    out.str("");
    Out(from);  // the packet is not taken for a queued file
    EXPECT_NE(out.str().find("No Outbound Mail Found."), std::string::npos);
    ASSERT_TRUE(fs::exists(packets[0]));

    Carry(packets[0], to);
    In(to);
    EXPECT_TRUE(fs::is_empty(to.inbound()));
    EXPECT_TRUE(fs::is_empty(to / "Infiles"));
    std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(to / "Msgs.Dat");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Texts(to, posts[0]),
              std::vector<std::string>{std::string("sent as ") + extension});
  }
}

TEST_F(RoundTripTest, ReadOnlyAndTwitAuthorsAreRefused) {
  WriteRecordFile<UserRecord>(
      b / "Users.Dat",
      {Author("Bea", store::kSysop), Author("Tom", store::kTwit),
       Author("Rob", store::kReadOnly)});
  Queue(a, Author("Tom"), 1, Text({"twit post"}));  // Normal on A
  Queue(a, Author("Ann"), 2, Text({"good post"}));
  Queue(a, Author("Rob"), 3, Text({"read only post"}));
  Out(a);
  Carry(Packets(a)[0], b);
  In(b);
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(Texts(b, posts[1]), std::vector<std::string>{"good post"});
  EXPECT_EQ(posts[1].author, 4);
  std::vector<UserRecord> users = ReadRecordFile<UserRecord>(b / "Users.Dat");
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[1].access, store::kTwit);  // local records unchanged
  EXPECT_EQ(users[2].access, store::kReadOnly);
}

// A hub passes on what is new to it, but not back towards where it came
// from: A's post and signature go on to 1:234/58, not back to A; the hub's
// own post goes to both, each destination with its own packet and message,
// and every packet names the hub as its sender.
TEST_F(RoundTripTest, AHubPassesOnWhatIsNewButNotBackWhereItCameFrom) {
  b.WriteConfig("1:234/57", "BINKLEY", {"1:234/56", "; comment", "1:234/58"});
  DupeEntry f = Queue(a, Author("Ann"), 3, Text({"for all", "of you"}));
  BbsSignature sigA{{2026, 12, 15}, {1, 234, 56}, "Wall A", "\x0B"};
  WriteRecordFile<BbsSignature>(a / "Outfiles/SIG.DAT", {sigA});
  Out(a);
  EXPECT_EQ(Contents(Packets(a)[0]).sender, "1:234/56\r\n");
  Carry(Packets(a)[0], b);
  In(b);
  ASSERT_EQ(ReadRecordFile<PostHeader>(b / "Msgs.Dat").size(), 2u);
  // Queued on B as it came: the sender's header, author and fingerprint;
  // and whose packet brought them.
  EXPECT_EQ(ReadRecordFile<DupeEntry>(b / "Outfiles/DUPE.DAT"),
            std::vector<DupeEntry>{f});
  std::vector<PostHeader> queued =
      ReadRecordFile<PostHeader>(b / "Outfiles/Msgs.dat");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].author, 3);
  EXPECT_EQ(ReadRecordFile<UserRecord>(b / "Outfiles/USERS.DAT")[0].name,
            "Ann");
  EXPECT_EQ(ReadRecordFile<BbsSignature>(b / "Outfiles/SIG.DAT"),
            std::vector<BbsSignature>{sigA});
  EXPECT_EQ(
      DecodeQueuedFrom(testing::ReadBytes(b / "Outfiles/SENDERS.DAT")),
      (std::vector<QueuedFrom>{{QueuedFrom::kSignature, 1, {1, 234, 56, 0}},
                               {QueuedFrom::kPost, 1, {1, 234, 56, 0}}}));

  Queue(b, Author("Bea"), 1, Text({"from the hub"}), {1, 234, 57});
  Out(b);
  std::vector<fs::path> packets = Packets(b);
  ASSERT_EQ(packets.size(), 2u);
  auto m1 = DecodeStoredMessage(testing::ReadBytes(b.netmail() / "1.MSG"));
  auto m2 = DecodeStoredMessage(testing::ReadBytes(b.netmail() / "2.MSG"));
  ASSERT_TRUE(m1 && m2);
  EXPECT_EQ(m1->destNode, 56);
  EXPECT_EQ(m2->destNode, 58);
  ASSERT_NE(m1->subject, m2->subject);
  PacketContents back = Contents(m1->subject.substr(1));
  PacketContents on = Contents(m2->subject.substr(1));
  EXPECT_EQ(back.firstLines, std::vector<std::string>{"from the hub"});
  EXPECT_TRUE(back.signatures.empty());
  EXPECT_EQ(on.firstLines,
            (std::vector<std::string>{"for all", "from the hub"}));
  EXPECT_EQ(on.signatures, std::vector<BbsSignature>{sigA});
  for (const PacketContents* p : {&back, &on}) {
    EXPECT_EQ(p->sender, "1:234/57\r\n");
    EXPECT_FALSE(p->senders);  // what the hub notes stays here
  }

  // Back at A its own post is known by its fingerprint only if A recorded
  // it; a wall that has it in Dupe.Dat merges it not again and passes it
  // not on.
  WriteRecordFile<DupeEntry>(a / "Dupe.Dat", {f});
  a.WriteConfig("1:234/56", "BINKLEY", {"1:234/57", "1:234/59"});
  Carry(m2->subject.substr(1), a);
  In(a);
  std::vector<PostHeader> onA = ReadRecordFile<PostHeader>(a / "Msgs.Dat");
  ASSERT_EQ(onA.size(), 1u);
  EXPECT_EQ(Texts(a, onA[0]), std::vector<std::string>{"from the hub"});
  EXPECT_EQ(ReadRecordFile<PostHeader>(a / "Outfiles/Msgs.dat").size(), 1u);
}

TEST_F(RoundTripTest, InfoZipPacketsAndRenamedOnesAreMerged) {
  // Data files as another BBS's door leaves them, packed with zip -9.
  fs::path src = a / "peer";
  fs::create_directories(src);
  UserRecord cy = Author("Cy");
  std::vector<PostLine> lines = Text({"from a zip"});
  PostHeader h;
  h.author = 9;
  h.date = {2026, 11, 30};
  h.origin = {2, 250, 10};
  h.firstLine = h.lastLine = 1;
  DupeEntry f = store::PostFingerprint(lines, cy, h);
  WriteRecordFile<UserRecord>(src / "USERS.DAT", {cy});
  WriteRecordFile<PostHeader>(src / "Msgs.dat", {h});
  WriteRecordFile<PostLine>(src / "MSGTXT.DAT", lines);
  WriteRecordFile<DupeEntry>(src / "DUPE.DAT", {f});
  ASSERT_EQ(
      std::system(("cd " + src.string() + " && zip -9 -q " +
                   (b.inbound() / "mr000001.mrv").string() + " *.DAT *.dat")
                      .c_str()),
      0);
  // binkd's name for a second file of the same name.
  fs::copy_file(b.inbound() / "mr000001.mrv", b.inbound() / "mr000001.mrv.1");
  std::vector<std::uint8_t> other =
      testing::ReadBytes(b.inbound() / "mr000001.mrv.1");
  In(b);
  EXPECT_TRUE(fs::is_empty(b.inbound()));
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 2u);  // the copy is a duplicate
  EXPECT_EQ(posts[1].origin, (store::NetAddress{2, 250, 10}));
  EXPECT_EQ(Texts(b, posts[1]), std::vector<std::string>{"from a zip"});
}

TEST_F(RoundTripTest, APacketThatCannotBeUnpackedStays) {
  testing::WriteText(b.inbound() / "MR000001.MRV", "garbage, not a zip");
  Queue(a, Author("Ann"), 3, Text({"ok"}));
  Out(a);
  Carry(Packets(a)[0], b);
  out.str("");
  EXPECT_EQ(InCode(b), kExitPacketKept);
  EXPECT_NE(out.str().find("\xFE  ERROR:  Errorcode:= 1\n"), std::string::npos)
      << out.str();
  EXPECT_NE(
      errors.str().find("murlink: " + (b.inbound() / "MR000001.MRV").string() +
                        " cannot be unpacked (error 1: "),
      std::string::npos)
      << errors.str();
  EXPECT_EQ(clock.pauses(), 1);  // the 2.5-second pause after the error
  EXPECT_TRUE(fs::exists(b.inbound() / "MR000001.MRV"));
  EXPECT_FALSE(fs::exists(b.inbound() / Packets(a)[0].filename()));
  EXPECT_EQ(ReadRecordFile<PostHeader>(b / "Msgs.Dat").size(), 2u);
}

// A packet whose files do not line up gives the posts that are whole, is
// told as corrupted on standard error, and is kept beside, where the next
// IN does not take it again.
TEST_F(RoundTripTest, APacketThatDoesNotLineUpIsKeptAside) {
  fs::path src = a / "peer";
  fs::create_directories(src);
  PostHeader h;
  h.author = 1;
  h.date = {2026, 12, 1};
  h.origin = {2, 250, 10};
  h.firstLine = h.lastLine = 1;
  PostHeader second = h;
  second.firstLine = second.lastLine = 2;
  WriteRecordFile<UserRecord>(src / "USERS.DAT", {Author("Cy")});
  WriteRecordFile<PostHeader>(src / "MSGS.DAT", {h, second});
  WriteRecordFile<PostLine>(src / "MSGTXT.DAT", Text({"whole", "lost"}));
  WriteRecordFile<DupeEntry>(src / "DUPE.DAT", {1, 2});
  ASSERT_EQ(std::system(("cd " + src.string() + " && zip -q " +
                         (b.inbound() / "MR000002.MRV").string() + " *.DAT")
                            .c_str()),
            0);
  EXPECT_EQ(InCode(b), kExitPacketKept);
  EXPECT_NE(out.str().find("WARNING, DATA FILES CORRUPTED!!!"),
            std::string::npos);
  const fs::path aside = b.inbound() / "MR000002.MRV.bad";
  EXPECT_NE(errors.str().find("DATA FILES CORRUPTED"), std::string::npos);
  EXPECT_NE(errors.str().find(aside.string()), std::string::npos);
  EXPECT_FALSE(fs::exists(b.inbound() / "MR000002.MRV"));
  EXPECT_TRUE(fs::exists(aside));
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(Texts(b, posts[1]), std::vector<std::string>{"whole"});

  out.str("");
  EXPECT_EQ(InCode(b), 0);
  EXPECT_NE(out.str().find("No Inbound Mail Found."), std::string::npos);
  EXPECT_TRUE(fs::exists(aside));
}

TEST_F(RoundTripTest, MissingSettingsGiveDefaultsAndNothingIsDeleted) {
  fs::remove(b / "SysInfo.Dat");
  Queue(a, Author("Ann"), 3, Text({"ok"}));
  Out(a);
  Carry(Packets(a)[0], b);
  In(b);
  EXPECT_EQ(ReadRecordFile<store::SystemSettings>(b / "SysInfo.Dat"),
            std::vector<store::SystemSettings>{
                store::NewSettings(store::Today(clock))});
  EXPECT_EQ(ReadRecordFile<PostHeader>(b / "Msgs.Dat").size(), 2u);
  EXPECT_EQ(ReadRecordFile<UserRecord>(b / "Users.Dat")[0].name, "Bea");
}

TEST_F(RoundTripTest, OutboundRefusalsAndNames) {
  // Nothing queued: nothing to tell.
  EXPECT_EQ(OutCode(a), 0);
  EXPECT_NE(out.str().find("No Outbound Mail Found.\n"), std::string::npos);
  // ROUTE.CFG missing or naming no BBS: the queue stays, and the run says
  // so on standard error and in its exit code.
  Queue(a, Author("Ann"), 3, Text({"ok"}));
  fs::remove(a / "ROUTE.CFG");
  EXPECT_EQ(OutCode(a), kExitNoConfig);
  EXPECT_NE(out.str().find("\xFE  ERROR:  ROUTE.CFG Does NOT exist!"),
            std::string::npos);
  EXPECT_NE(errors.str().find("murlink: ROUTE.CFG Does NOT exist!"),
            std::string::npos);
  EXPECT_EQ(DataFiles(a, "Outfiles").size(), 4u);
  a.WriteConfig("1:234/56", "BINKLEY", {"; no one yet", ""});
  errors.str("");
  EXPECT_EQ(OutCode(a), kExitNoConfig);
  EXPECT_NE(errors.str().find("ROUTE.CFG names no BBS to send to"),
            std::string::npos);
  EXPECT_EQ(DataFiles(a, "Outfiles").size(), 4u);
  EXPECT_FALSE(fs::exists(a / "Outfiles/TEMP.ZIP"));

  // A packet still waiting from an earlier run keeps its name and bytes. A
  // destination that cannot be sent to keeps TEMP.ZIP, and the next OUT
  // sends it to the destinations that did not have it.
  clock.Set(kMailerNow);
  testing::WriteText(a / "Outfiles/MR593840.MRV", "waiting");
  a.WriteConfig("1:234/56", "BINKLEY", {"1:234/57", "1:234", "x;1:2/3"});
  errors.str("");
  EXPECT_EQ(OutCode(a), kExitNoConfig);
  EXPECT_EQ(Packets(a), (std::vector<fs::path>{a / "Outfiles/MR593840.MRV",
                                               a / "Outfiles/MR593841.MRV"}));
  EXPECT_EQ(testing::ReadBytes(a / "Outfiles/MR593840.MRV").size(), 7u);
  EXPECT_NE(out.str().find("Address 1:234 is not zone:net/node"),
            std::string::npos);
  EXPECT_NE(errors.str().find("murlink: Address 1:234 is not zone:net/node"),
            std::string::npos);
  EXPECT_NE(errors.str().find("TEMP.ZIP is kept for the next OUT."),
            std::string::npos);
  EXPECT_TRUE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  EXPECT_TRUE(fs::exists(a.netmail() / "1.MSG"));
  EXPECT_FALSE(fs::exists(a.netmail() / "2.MSG"));

  a.WriteConfig("1:234/56", "BINKLEY", {"1:234/57", "1:234/58"});
  EXPECT_EQ(OutCode(a), 0);
  EXPECT_FALSE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  EXPECT_FALSE(fs::exists(a / "Outfiles/TEMP.LST"));
  EXPECT_EQ(Packets(a).size(), 3u);
  std::optional<StoredMessage> second =
      DecodeStoredMessage(testing::ReadBytes(a.netmail() / "2.MSG"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->destNode, 58);
  EXPECT_TRUE(fs::exists(second->subject.substr(1)));
  EXPECT_FALSE(fs::exists(a.netmail() / "3.MSG"));  // 57 had it
}

// An address OUT cannot use keeps what it was to send: the run says why on
// standard error, once for a bad own address, and ends with 30; once the
// address is mended the next OUT sends the posts.
TEST_F(RoundTripTest, AnAddressOutCannotUseKeepsThePosts) {
  struct Case {
    const char* own;
    std::vector<std::string> route;
    const char* told;
    bool packed;  // TEMP.ZIP is kept rather than the queue
  };
  const Case cases[] = {
      {"234/56", {"1:234/57", "1:234/58"}, "Own address 234/56 ", false},
      {"1:234", {"1:234/57", "1:234/58"}, "Own address 1:234 ", false},
      {"1:234/56", {"234/57"}, "Address 234/57 is not zone:net/node", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    Wall from, to;
    from.WriteConfig(c.own, "BINKLEY", c.route);
    to.WriteConfig("1:234/57", "BINKLEY", {"1:234/56"});
    Load(to);
    Queue(from, Author("Ann"), 3, Text({"kept for later"}));
    errors.str("");
    EXPECT_EQ(OutCode(from), kExitNoConfig);
    const std::string told = errors.str();
    std::size_t at = told.find(c.told);
    ASSERT_NE(at, std::string::npos) << told;
    EXPECT_EQ(told.find(c.told, at + 1), std::string::npos) << told;
    EXPECT_TRUE(fs::is_empty(from.netmail()));
    EXPECT_TRUE(Packets(from).empty());
    EXPECT_EQ(fs::exists(from / "Outfiles/TEMP.ZIP"), c.packed);
    EXPECT_EQ(DataFiles(from, "Outfiles").size(), c.packed ? 0u : 4u);

    from.WriteConfig("1:234/56", "BINKLEY", {"1:234/57"});
    EXPECT_EQ(OutCode(from), 0);
    EXPECT_FALSE(fs::exists(from / "Outfiles/TEMP.ZIP"));
    ASSERT_EQ(Packets(from).size(), 1u);
    Carry(Packets(from)[0], to);
    EXPECT_EQ(InCode(to), 0);
    std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(to / "Msgs.Dat");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Texts(to, posts[0]), std::vector<std::string>{"kept for later"});
  }
}

// The netmail directory cannot be written: OUT ends with the error and
// keeps TEMP.ZIP, and the packet it made for the message is not left with
// nothing naming it; once the directory is back, the next OUT sends.
TEST_F(RoundTripTest, ANetmailThatCannotBeWrittenLeavesNoPacketBehind) {
  Queue(a, Author("Ann"), 3, Text({"announced later"}));
  HandlerConfig config = Load(a);
  fs::remove_all(a.netmail());
  store::DataDir dir(a.home(), clock);
  try {
    ProcessOutbound(config, console, dir, failures);
    ADD_FAILURE() << "OUT went on without its netmail directory";
  } catch (const base::RunTimeError& e) {
    EXPECT_EQ(e.number(), base::kIoFileNotFound);  // no such directory
  }
  EXPECT_TRUE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  EXPECT_TRUE(Packets(a).empty());

  fs::create_directories(a.netmail());
  EXPECT_EQ(OutCode(a), 0);
  EXPECT_FALSE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  std::optional<StoredMessage> msg =
      DecodeStoredMessage(testing::ReadBytes(a.netmail() / "1.MSG"));
  ASSERT_TRUE(msg);
  ASSERT_EQ(Packets(a).size(), 1u);
  EXPECT_EQ(msg->subject, "^" + Packets(a)[0].string());
  Carry(Packets(a)[0], b);
  EXPECT_EQ(InCode(b), 0);
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(Texts(b, posts[1]), std::vector<std::string>{"announced later"});
}

// A door directory so deep that a netmail subject cannot hold its packet
// paths: OUT says so and sends nothing, and the queue waits until the
// directory has a shorter path.
TEST_F(RoundTripTest, APathTooLongForASubjectKeepsTheQueue) {
  Wall deep;
  fs::path home = deep / std::string(60, 'd');
  fs::create_directories(home);
  testing::WriteText(home / "ROUTE.CFG", "1:1/2\r\n");
  auto configure = [&](const fs::path& at) {
    testing::WriteText(at / "IBBS.CFG", "W\r\n1:1/1\r\n" +
                                            (deep / "nm").string() +
                                            "\r\nin\r\nMRV\r\nDBRIDGE\r\n");
    return LoadHandlerConfig(console, at);
  };
  HandlerConfig config = configure(home);
  EXPECT_TRUE(PacketPathTooLong(config.mailer, home / "Outfiles",
                                config.packetExtension));
  Wall author;
  DupeEntry f = Queue(author, Author("Ann"), 1, Text({"kept"}));
  fs::copy(author / "Outfiles", home / "Outfiles");
  store::DataDir dir(home, clock);
  ProcessOutbound(config, console, dir, failures);
  EXPECT_EQ(failures.code(), kExitNoConfig);
  EXPECT_NE(out.str().find("is too long a path for a netmail subject"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(deep / "nm"));
  EXPECT_EQ(ReadRecordFile<DupeEntry>(home / "Outfiles/DUPE.DAT"),
            std::vector<DupeEntry>{f});
  EXPECT_FALSE(fs::exists(home / "Outfiles/TEMP.ZIP"));

  fs::path shorter = deep / "w";
  fs::rename(home, shorter);
  config = configure(shorter);
  EXPECT_FALSE(PacketPathTooLong(config.mailer, shorter / "Outfiles",
                                 config.packetExtension));
  store::DataDir moved(shorter, clock);
  Failures later(console, errors);
  ProcessOutbound(config, console, moved, later);
  EXPECT_EQ(later.code(), 0);
  std::optional<StoredMessage> msg =
      DecodeStoredMessage(testing::ReadBytes(deep / "nm" / "1.MSG"));
  ASSERT_TRUE(msg);
  EXPECT_EQ(fs::path(msg->subject).parent_path(), shorter / "Outfiles");
  EXPECT_TRUE(fs::exists(msg->subject));
  EXPECT_FALSE(fs::exists(shorter / "Outfiles/DUPE.DAT"));
}

// binkd holds a destination's busy flag for longer than OUT waits: the
// packed queue stays for the next OUT, which gets it out to that
// destination; the other one had it already.
TEST_F(RoundTripTest, ADestinationStillBusyKeepsThePackedQueue) {
  a.WriteConfig("1:234/56", "BINKD", {"1:234/58", "1:234/57"});
  Queue(a, Author("Ann"), 3, Text({"waits"}));
  fs::create_directories(a.netmail());
  testing::WriteText(a.netmail() / "00ea0039.bsy", "binkd\n");
  EXPECT_EQ(OutCode(a), base::kIoAccessDenied);
  EXPECT_NE(errors.str().find("00ea0039.bsy stays busy"), std::string::npos);
  EXPECT_TRUE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  ASSERT_EQ(Packets(a).size(), 1u);  // 58's, announced
  EXPECT_TRUE(
      FlowFileLists(a.netmail() / "00ea003a.flo", Packets(a)[0].string()));
  EXPECT_TRUE(DataFiles(a, "Outfiles").empty());

  fs::remove(a.netmail() / "00ea0039.bsy");
  fs::remove(Packets(a)[0]);  // sent by binkd meanwhile
  fs::remove(a.netmail() / "00ea003a.flo");
  EXPECT_EQ(OutCode(a), 0);
  EXPECT_FALSE(fs::exists(a / "Outfiles/TEMP.ZIP"));
  EXPECT_FALSE(fs::exists(a.netmail() / "00ea003a.flo"));
  ASSERT_EQ(Packets(a).size(), 1u);
  EXPECT_TRUE(
      FlowFileLists(a.netmail() / "00ea0039.flo", Packets(a)[0].string()));
  Carry(Packets(a)[0], b);
  In(b);
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(Texts(b, posts[1]), std::vector<std::string>{"waits"});
}

TEST_F(RoundTripTest, BinkdKindQueuesInTheFlowFile) {
  a.WriteConfig("1:234/56", "BINKD", {"1:234/57 CRASH", "2:250/10.3 HOLD"});
  Queue(a, Author("Ann"), 3, Text({"ok"}));
  Out(a);
  std::vector<fs::path> packets = Packets(a);
  ASSERT_EQ(packets.size(), 2u);
  std::string crash, hold;
  for (std::uint8_t c : testing::ReadBytes(a.netmail() / "00ea0039.clo"))
    crash += char(c);
  fs::path point = a.home() / "netmail.002/00fa000a.pnt/00000003.hlo";
  for (std::uint8_t c : testing::ReadBytes(point)) hold += char(c);
  EXPECT_EQ(crash, "^" + packets[0].string() + "\n");
  EXPECT_EQ(hold, "^" + packets[1].string() + "\n");
  EXPECT_FALSE(fs::exists(a.netmail() / "1.MSG"));
}

}  // namespace
}  // namespace murivane::mailer
