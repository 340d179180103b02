#include "mailer/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "mailer/scratch_file.h"
#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

constexpr std::string_view kWanted[] = {"MsgTxt.Dat", "Msgs.Dat", "Users.Dat",
                                        "Dupe.Dat", "SIG.DAT"};

std::vector<std::uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// An archive with whatever entries a hostile peer might put in one.
struct RawEntry {
  RawEntry(std::string n, std::string d, mode_t t = AE_IFREG,
           std::string l = "")
      : name(std::move(n)), data(std::move(d)), type(t), link(std::move(l)) {}
  std::string name;
  std::string data;
  mode_t type;
  std::string link;  // for AE_IFLNK
};
void WriteRawZip(const fs::path& path, const std::vector<RawEntry>& entries,
                 bool tar = false) {
  archive* a = archive_write_new();
  if (tar)
    archive_write_set_format_pax_restricted(a);
  else
    archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const RawEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    archive_write_header(a, entry);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

class ArchiveTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path target() {
    fs::create_directories(tmp / "in");
    return tmp / "in";
  }
  std::vector<std::string> Unpacked() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp / "in"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ArchiveTest, PacketsPassInfoZipAndComeBackWhole) {
  // Text-like data, so that the compression level shows in the size.
  std::string big;
  for (int i = 0; big.size() < 100000; ++i)
    big += "line " + std::to_string(i * 7919 % 10007) + " of graffiti\r\n";
  std::vector<PackEntry> entries = {{"MSGTXT.DAT", Bytes(big), 1700000000},
                                    {"Msgs.dat", Bytes("header"), 1700000000},
                                    {"USERS.DAT", {}, 1700000000}};
  ASSERT_EQ(WriteZip(tmp / "p.zip", entries), 0);
  EXPECT_EQ(Shell("unzip -tq " + (tmp / "p.zip").string() + " >/dev/null"), 0);
  // Deflated at the strongest level: no larger than what zip -9 makes of
  // the same file (give or take the two deflate implementations).
  testing::WriteText(tmp / "MSGTXT.DAT", big);
  ASSERT_EQ(
      Shell("cd " + tmp.path().string() + " && zip -9 -q z9.zip MSGTXT.DAT"),
      0);
  auto packedSize = [&](const char* zip) {
    std::string command =
        "unzip -v " + (tmp / zip).string() +
        " MSGTXT.DAT | awk '$8 == \"MSGTXT.DAT\" {print $3}' > " +
        (tmp / "size").string();
    EXPECT_EQ(Shell(command), 0);
    std::string text;
    for (std::uint8_t b : testing::ReadBytes(tmp / "size")) text += char(b);
    return std::stol(text);
  };
  EXPECT_LE(packedSize("p.zip"), packedSize("z9.zip") * 102 / 100);

  ASSERT_EQ(UnpackPacket(tmp / "p.zip", target(), kWanted).code, kUnpackOk);
  EXPECT_EQ(Unpacked(),
            (std::vector<std::string>{"MsgTxt.Dat", "Msgs.Dat", "Users.Dat"}));
  EXPECT_EQ(testing::ReadBytes(tmp / "in/MsgTxt.Dat"), Bytes(big));
  EXPECT_EQ(testing::ReadBytes(tmp / "in/Msgs.Dat"), Bytes("header"));
}

// Each entry carries its own time, as Info-ZIP reads it, past 2038 too
// (where a 32-bit time_t ends).
TEST_F(ArchiveTest, EntriesCarryTheirTimes) {
  ::setenv("TZ", "UTC", 1);  // this test's process alone
  ::tzset();
  std::vector<PackEntry> entries = {{"MSGTXT.DAT", Bytes("lines"), 2214596670},
                                    {"Msgs.dat", Bytes("header"), 1709675130},
                                    {"USERS.DAT", {}, 2147483648}};
  ASSERT_EQ(WriteZip(tmp / "p.zip", entries), 0);
  ASSERT_EQ(Shell("TZ=UTC zipinfo -T " + (tmp / "p.zip").string() + " > " +
                  (tmp / "list").string()),
            0);
  std::string list;
  for (std::uint8_t b : testing::ReadBytes(tmp / "list")) list += char(b);
  EXPECT_NE(list.find(" 20400305.214430 MSGTXT.DAT\n"), std::string::npos)
      << list;
  EXPECT_NE(list.find(" 20240305.214530 Msgs.dat\n"), std::string::npos)
      << list;
  EXPECT_NE(list.find(" 20380119.031408 USERS.DAT\n"), std::string::npos)
      << list;
}

TEST_F(ArchiveTest, OtherArchiversAndNamesInAnyCase) {
  fs::create_directories(tmp / "src/sub");
  testing::WriteText(tmp / "src/dupe.dat", "1234");
  testing::WriteText(tmp / "src/sub/sig.DAT", "sig");
  testing::WriteText(tmp / "src/readme.txt", "not wanted");
  ASSERT_EQ(Shell("cd " + (tmp / "src").string() +
                  " && zip -9 -qr ../z.zip . && tar czf ../t.tgz ."),
            0);
  for (const char* packet : {"z.zip", "t.tgz"}) {
    fs::remove_all(tmp / "in");
    ASSERT_EQ(UnpackPacket(tmp / packet, target(), kWanted).code, kUnpackOk)
        << packet;
    EXPECT_EQ(Unpacked(), (std::vector<std::string>{"Dupe.Dat", "SIG.DAT"}));
    EXPECT_EQ(testing::ReadBytes(tmp / "in/SIG.DAT"), Bytes("sig"));
  }
}

TEST_F(ArchiveTest, HostileOrDamagedPacketsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    int code;
  };
  const Case cases[] = {
      {"climbing name",
       {{"Msgs.Dat", "ok"}, {"../Users.Dat", "x"}},
       kUnpackUnsafe},
      {"deep climb", {{"a/../../Users.Dat", "x"}}, kUnpackUnsafe},
      {"dos climb", {{"..\\Users.Dat", "x"}}, kUnpackUnsafe},
      {"absolute", {{"/tmp/Users.Dat", "x"}}, kUnpackUnsafe},
      {"drive", {{"C:Users.Dat", "x"}}, kUnpackUnsafe},
      {"symlink", {{"Users.Dat", "", AE_IFLNK, "/etc/passwd"}}, kUnpackUnsafe},
      {"big wanted file",
       {{"Users.Dat", std::string(5000, 'u')}},
       kUnpackTooLarge},
      {"big other file",
       {{"junk.bin", std::string(20000, 'j')}},
       kUnpackTooLarge},
  };
  UnpackLimits small{4096, 16384, 8};
  for (const Case& c : cases) {
    fs::remove_all(tmp / "in");
    WriteRawZip(tmp / "bad.zip", c.entries);
    UnpackResult r = UnpackPacket(tmp / "bad.zip", target(), kWanted, small);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.reason;
    EXPECT_TRUE(Unpacked().empty()) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/Users.Dat"));

  // Formats that carry special files and hard links.
  for (const RawEntry& e : {RawEntry("Users.Dat", "", AE_IFIFO),
                            RawEntry("Users.Dat", "", AE_IFCHR)}) {
    WriteRawZip(tmp / "bad.tar", {e}, true);
    EXPECT_EQ(UnpackPacket(tmp / "bad.tar", target(), kWanted).code,
              kUnpackUnsafe);
  }
  fs::create_directories(tmp / "hl");
  testing::WriteText(tmp / "hl/Msgs.Dat", "m");
  fs::create_hard_link(tmp / "hl/Msgs.Dat", tmp / "hl/Users.Dat");
  ASSERT_EQ(Shell("cd " + (tmp / "hl").string() + " && tar cf ../hl.tar *"), 0);
  EXPECT_EQ(UnpackPacket(tmp / "hl.tar", target(), kWanted).code,
            kUnpackUnsafe);
  EXPECT_TRUE(Unpacked().empty());

  // Too many entries, a file that is no archive, a truncated archive.
  std::vector<RawEntry> many(9, RawEntry{"x.txt", "x"});
  WriteRawZip(tmp / "many.zip", many);
  EXPECT_EQ(UnpackPacket(tmp / "many.zip", target(), kWanted, small).code,
            kUnpackTooLarge);
  testing::WriteText(tmp / "text.MRV", "this is not an archive at all\n");
  EXPECT_EQ(UnpackPacket(tmp / "text.MRV", target(), kWanted).code,
            kUnpackDamaged);
  ASSERT_EQ(WriteZip(tmp / "cut.zip",
                     std::vector<PackEntry>{
                         {"Users.Dat", std::vector<std::uint8_t>(9000, 7), 0}}),
            0);
  std::vector<std::uint8_t> bytes = testing::ReadBytes(tmp / "cut.zip");
  bytes.resize(bytes.size() / 2);
  testing::WriteBytes(tmp / "cut.zip", bytes);
  EXPECT_EQ(UnpackPacket(tmp / "cut.zip", target(), kWanted).code,
            kUnpackDamaged);
  EXPECT_TRUE(Unpacked().empty());
}

// The scratch files in `dir` that WriteZip makes.
std::vector<fs::path> ScratchFiles(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".murlink-"))
      found.push_back(e.path());
  return found;
}

// A run killed while it writes an archive leaves its scratch file; the next
// run removes it, but never the one a live run is writing, nor files that
// only look like one.
TEST_F(ArchiveTest, ScratchFilesOfKilledRunsGoThoseOfLiveOnesStay) {
  const fs::path out = tmp / "Outfiles";
  fs::create_directories(out);
  std::mt19937 random(23);
  std::vector<std::uint8_t> noise(1 << 20);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  // A writer stopped in the middle of its archive: the file size limit
  // interrupts a write, and the signal stops the writer right there.
  pid_t writer = ::fork();
  if (writer == 0) {
    ::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
    rlimit limit{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    WriteZip(out / "TEMP.ZIP", std::vector<PackEntry>{{"MsgTxt.Dat", noise}});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::vector<fs::path> live = ScratchFiles(out);
  ASSERT_EQ(live.size(), 1u);
  const std::vector<std::string> lookAlikes = {".murlink-1234567", ".murlink-",
                                               "murlink-abcdef", "MSGS.DAT"};
  for (const std::string& name : lookAlikes)
    testing::WriteText(out / name, "keep");
  fs::create_directory(out / ".murlink-subdir");
  fs::create_symlink(out / "MSGS.DAT", out / ".murlink-linked");
  // An older run's, killed before its file was locked.
  testing::WriteText(out / ".murlink-Ab3dE9", "PK");

  RemoveScratchLeftovers(out);
  EXPECT_TRUE(fs::exists(live[0]));
  EXPECT_FALSE(fs::exists(out / ".murlink-Ab3dE9"));

  ::kill(writer, SIGKILL);
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  RemoveScratchLeftovers(out);
  EXPECT_FALSE(fs::exists(live[0]));
  for (const std::string& name : lookAlikes)
    EXPECT_TRUE(fs::exists(out / name)) << name;
  EXPECT_TRUE(fs::is_directory(out / ".murlink-subdir"));
  EXPECT_TRUE(fs::is_symlink(out / ".murlink-linked"));
  EXPECT_FALSE(fs::exists(out / "TEMP.ZIP"));
}

}  // namespace
}  // namespace murivane::mailer
