#include "integration/wall_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "mailer/archive.h"
#include "mailer/config_setup.h"
#include "mailer/netmail.h"
#include "mailer/outbound.h"
#include "mailer/testing/stream_console.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/testing/record_files.h"
#include "store/wall_data.h"
#include "store/wall_lock.h"
#include "testing/temp_dir.h"

namespace murivane::testing {
namespace {

namespace fs = std::filesystem;
using store::DupeEntry;
using store::PostHeader;
using store::PostLine;
using store::ReadRecordFile;
using store::UserRecord;

// The first line of every post of a wall or a packet: its header's first
// line, when it is there.
std::vector<std::string> FirstLines(const std::vector<PostHeader>& headers,
                                    const std::vector<PostLine>& lines) {
  std::vector<std::string> firsts;
  for (const PostHeader& h : headers)
    if (h.firstLine >= 1 &&
        static_cast<std::size_t>(h.firstLine) <= lines.size())
      firsts.push_back(lines[static_cast<std::size_t>(h.firstLine - 1)].text);
  return firsts;
}

// A data file holds whole records only.
template <class Record>
void ExpectWholeRecords(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return;
  EXPECT_EQ(size % store::kRecordSize<Record>, 0u) << path;
}

// The packets a flow file of binkd's outbound names.
std::vector<std::string> FlowFileLines(const fs::path& flow) {
  std::vector<std::string> packets;
  for (const std::string& line : LogLines(flow))
    if (line.starts_with("^")) packets.push_back(line.substr(1));
  return packets;
}

}  // namespace

std::vector<std::string> LogLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

WallWorld::WallWorld(const fs::path& root, const fs::path& scratch,
                     Mailer mailer)
    : home(root / "wall"),
      far(scratch / "far"),
      stash(scratch / "stash"),
      logs(scratch / "logs"),
      mail(root / (mailer == Mailer::kBinkd ? "outb" : "netmail")),
      inbound(root / "inbound") {
  MakeWall(mailer);
}

void WallWorld::MakeWall(Mailer mailer) {
  for (const fs::path& d : {home, mail, inbound, far / "Outfiles", stash, logs})
    fs::create_directories(d);
  WriteText(home / "IBBS.CFG",
            "Soak Wall\r\n1:1/1\r\n" + mail.string() + "\r\n" +
                inbound.string() + "\r\nMRV\r\n" +
                (mailer == Mailer::kBinkd ? "BINKD" : "BINKLEY") + "\r\n");
  WriteText(home / "ROUTE.CFG", "1:1/2\r\n1:1/3\r\n");
  WriteText(far / "IBBS.CFG", "Far\r\n1:1/9\r\n" + (far / "netmail").string() +
                                  "\r\n" + (far / "in").string() +
                                  "\r\nMRV\r\nBINKLEY\r\n");
  store::SystemSettings settings = store::NewSettings(store::Today(clock));
  settings.maxPosts = 32767;  // maintenance removes nothing unasked
  settings.echoOn = 1;
  settings.ownSignature.address = kOwnAddress;
  store::WriteRecordFile<store::SystemSettings>(home / "SysInfo.Dat",
                                                {settings});
  UserRecord sysop;
  sysop.name = sysop.signature = "SYSOP";
  sysop.signatureColours = "\x0E";
  sysop.lastOn = store::Today(clock);
  sysop.access = store::kSysop;
  store::WriteRecordFile<UserRecord>(home / "Users.Dat", {sysop});
  // As the door and murlink make them at their start.
  fs::create_directories(home / "Outfiles");
  fs::create_directories(home / "Infiles");
}

void WallWorld::MakePackets(int packets, int posts, const std::string& tag) {
  std::istringstream none;
  std::ostringstream out;
  mailer::StreamConsole console(none, out, clock, {});
  mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, far);
  store::DataDir dir(far, clock);
  UserRecord farer;
  farer.name = farer.signature = "Far Caller";
  farer.signatureColours = "\x0B";
  for (int p = 1; p <= packets; ++p) {
    for (int i = 1; i <= posts; ++i) {
      std::string text =
          "far" + tag + " " + std::to_string(p) + " " + std::to_string(i);
      std::vector<PostLine> lines = {{text, std::string(text.size(), '\x0B')}};
      PostHeader h;
      h.author = 1;
      h.date = store::Today(clock);
      h.origin = kFarAddress;
      store::WriteOutgoingCopies(dir, store::PostFingerprint(lines, farer, h),
                                 lines, h, farer);
    }
    ASSERT_TRUE(mailer::PackOutfiles(config, console, dir));
    char name[20];
    std::snprintf(name, sizeof name, "MR%06d.MRV", ++packetsMade_);
    fs::rename(far / "Outfiles/TEMP.ZIP", stash / name);
    made_[name] = "far" + tag + " " + std::to_string(p) + " ";
  }
}

void WallWorld::DeliverPackets() {
  for (const auto& e : fs::directory_iterator(stash))
    fs::rename(e.path(), inbound / e.path().filename());
}

std::map<std::string, int> WallWorld::Posts() const {
  std::map<std::string, int> seen;
  for (const std::string& first :
       FirstLines(ReadRecordFile<PostHeader>(home / "Msgs.Dat"),
                  ReadRecordFile<PostLine>(home / "MsgTxt.Dat")))
    ++seen[first];
  return seen;
}

void WallWorld::ExpectNothingHalfDone() {
  store::DataDir dir(home, clock);
  { store::WallLock next(dir, {.write = (1u << store::kResourceCount) - 1}); }
  EXPECT_FALSE(fs::exists(home / "Wall.Jnl"));
  for (const auto& e : fs::recursive_directory_iterator(home))
    EXPECT_NE(e.path().extension(), ".new") << e.path();
}

void WallWorld::ExpectWholeWall(bool queueSent) {
  ExpectNothingHalfDone();
  ExpectWholeRecords<UserRecord>(home / "Users.Dat");
  ExpectWholeRecords<PostHeader>(home / "Msgs.Dat");
  ExpectWholeRecords<PostLine>(home / "MsgTxt.Dat");
  ExpectWholeRecords<DupeEntry>(home / "Dupe.Dat");
  ExpectWholeRecords<store::SystemSettings>(home / "SysInfo.Dat");

  std::vector<UserRecord> users =
      ReadRecordFile<UserRecord>(home / "Users.Dat");
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(home / "Msgs.Dat");
  std::vector<PostLine> lines = ReadRecordFile<PostLine>(home / "MsgTxt.Dat");
  std::vector<DupeEntry> dupes = ReadRecordFile<DupeEntry>(home / "Dupe.Dat");
  std::set<std::string> names;
  for (const UserRecord& u : users)
    EXPECT_TRUE(names.insert(u.name).second) << "two users " << u.name;
  std::set<DupeEntry> known(dupes.begin(), dupes.end());
  // Daily maintenance keeps the newest 1001 fingerprints only.
  const bool trimmed = dupes.size() >= 1001;
  std::set<std::string> sent;
  for (const PostHeader& h : posts) {
    ASSERT_GE(h.author, 1);
    ASSERT_LE(h.author, static_cast<int>(users.size()));
    ASSERT_GE(h.firstLine, 1);
    ASSERT_LE(h.firstLine, h.lastLine);
    ASSERT_LE(h.lastLine, static_cast<int>(lines.size()));
    std::vector<PostLine> own(lines.begin() + h.firstLine - 1,
                              lines.begin() + h.lastLine);
    const UserRecord& author = users[static_cast<std::size_t>(h.author - 1)];
    if (h.origin == kOwnAddress) {
      // Sent out from here: its fingerprint is known, its copy queued.
      EXPECT_TRUE(trimmed ||
                  known.contains(store::PostFingerprint(own, author, h)))
          << own[0].text;
      sent.insert(own[0].text);
    }
    if (h.origin == kFarAddress) sent.insert(own[0].text);  // passed on
  }

  // The queue: its four files in step, each post whole and known.
  fs::path out = home / "Outfiles";
  ExpectWholeRecords<UserRecord>(out / "USERS.DAT");
  ExpectWholeRecords<PostHeader>(out / "Msgs.dat");
  ExpectWholeRecords<PostLine>(out / "MSGTXT.DAT");
  ExpectWholeRecords<DupeEntry>(out / "DUPE.DAT");
  std::vector<UserRecord> qUsers =
      ReadRecordFile<UserRecord>(out / "USERS.DAT");
  std::vector<PostHeader> qPosts = ReadRecordFile<PostHeader>(out / "Msgs.dat");
  std::vector<PostLine> qLines = ReadRecordFile<PostLine>(out / "MSGTXT.DAT");
  std::vector<DupeEntry> qDupes = ReadRecordFile<DupeEntry>(out / "DUPE.DAT");
  ASSERT_EQ(qUsers.size(), qPosts.size());
  ASSERT_EQ(qDupes.size(), qPosts.size());
  int next = 1;
  std::set<std::string> queued;
  for (std::size_t k = 0; k < qPosts.size(); ++k) {
    ASSERT_EQ(qPosts[k].firstLine, next);
    ASSERT_LE(qPosts[k].firstLine, qPosts[k].lastLine);
    next = qPosts[k].lastLine + 1;
    EXPECT_TRUE(trimmed || known.contains(qDupes[k]));
    queued.insert(
        qLines.at(static_cast<std::size_t>(qPosts[k].firstLine - 1)).text);
  }
  EXPECT_EQ(next - 1, static_cast<int>(qLines.size()));
  if (queueSent) return;
  // Everything sent or passed on is queued (OUT has not run).
  for (const std::string& text : sent)
    EXPECT_TRUE(queued.contains(text)) << text;
}

void WallWorld::ExpectSavedPostsThere(const std::vector<std::string>& saved,
                                      const std::vector<std::string>& deleted) {
  std::map<std::string, int> seen = Posts();
  std::set<std::string> gone(deleted.begin(), deleted.end());
  for (const std::string& text : saved) {
    if (!gone.contains(text)) {
      EXPECT_EQ(seen[text], 1) << text;
    }
  }
}

void WallWorld::ExpectSavedPostsThere() {
  ExpectSavedPostsThere(LogLines(logs / "saved"), LogLines(logs / "deleted"));
}

void WallWorld::ExpectPacketPostsThereOnce(int packets, int posts,
                                           const std::string& tag) {
  std::map<std::string, int> seen = Posts();
  for (int p = 1; p <= packets; ++p)
    for (int i = 1; i <= posts; ++i)
      EXPECT_EQ(
          seen["far" + tag + " " + std::to_string(p) + " " + std::to_string(i)],
          1)
          << tag << " " << p << " " << i;
}

void WallWorld::ExpectPacketsMergedWholeOrNotAtAll(int posts) {
  std::map<std::string, int> seen = Posts();
  for (const auto& [name, start] : made_) {
    const bool waiting = fs::exists(inbound / name);
    for (int i = 1; i <= posts; ++i)
      EXPECT_EQ(seen[start + std::to_string(i)], waiting ? 0 : 1)
          << name << " " << i;
  }
}

std::vector<std::string> WallWorld::Unannounced() const {
  std::set<std::string> named;
  for (const auto& [node, packet] : AnnouncedPackets()) named.insert(packet);
  std::vector<std::string> nameless;
  for (const auto& e : fs::directory_iterator(home / "Outfiles")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("MR") && name.ends_with(".MRV") &&
        !named.contains(e.path().string()))
      nameless.push_back(name);
  }
  return nameless;
}

std::vector<std::pair<int, std::string>> WallWorld::AnnouncedPackets() const {
  // Each packet the mailer knows of, with its destination node.
  std::vector<std::pair<int, std::string>> packets;
  for (const auto& e : fs::directory_iterator(mail)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".flo")) {
      // 0001000N.flo: zone 1, net 1, node N.
      const int node = std::stoi(name.substr(4, 4), nullptr, 16);
      for (const std::string& p : FlowFileLines(e.path()))
        packets.push_back({node, p});
      continue;
    }
    if (!name.ends_with(".MSG")) continue;
    std::optional<mailer::StoredMessage> m =
        mailer::DecodeStoredMessage(ReadBytes(e.path()));
    if (m && m->subject.starts_with("^"))
      packets.push_back({m->destNode, m->subject.substr(1)});
  }
  return packets;
}

WallWorld::Announcements WallWorld::Announced(const fs::path& unpackIn) {
  std::vector<std::pair<int, std::string>> packets = AnnouncedPackets();
  Announcements got;
  const std::string_view wanted[] = {"MSGS.DAT", "MSGTXT.DAT"};
  for (const auto& [node, packet] : packets) {
    fs::remove_all(unpackIn);
    fs::create_directories(unpackIn);
    // Every packet of these walls carries posts.
    if (mailer::UnpackPacket(packet, unpackIn, wanted).code !=
            mailer::kUnpackOk ||
        !fs::exists(unpackIn / "MSGS.DAT")) {
      got.broken.push_back(packet);
      continue;
    }
    for (const std::string& first :
         FirstLines(ReadRecordFile<PostHeader>(unpackIn / "MSGS.DAT"),
                    ReadRecordFile<PostLine>(unpackIn / "MSGTXT.DAT")))
      got.posts[node].insert(first);
  }
  return got;
}

}  // namespace murivane::testing
