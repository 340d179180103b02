// The programs with their clocks past 2038-01-19 03:14:07 UTC, where a
// 32-bit time_t ends: a caller's post, and murlink OUT's packet names,
// netmail dates and ZIP entry times, as they reach the files. The clocks
// are set by the test's own preloaded clock (testing/fake_clock), which
// also answers the 64-bit time calls of a 32-bit build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "integration/wall_world.h"
#include "mailer/netmail.h"
#include "mailer/packet_name.h"
#include "store/file_names.h"
#include "store/records.h"
#include "store/testing/record_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace murivane {
namespace {

namespace fs = std::filesystem;
using testing::WallWorld;

// 2040-03-05 21:45:30 UTC, and a minute before it.
const std::string kMoment = "2040-03-05 21:45:30";
const base::LocalTime kMomentTime{2040, 3, 5, 21 * 3600 + 45 * 60 + 30, 0};
constexpr long long kMinuteBefore = 2214596670;

std::vector<std::string> ClockAt(const std::string& moment) {
  return {"LD_PRELOAD=" FAKE_CLOCK_LIBRARY, "MURIV_FAKE_CLOCK=" + moment,
          "TZ=UTC"};
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RunAt2040(const fs::path& dir, const std::string& program,
               const std::vector<std::string>& args) {
  testing::ChildProcess run({.dir = dir,
                             .program = program,
                             .args = args,
                             .descriptors = {},
                             .environment = ClockAt(kMoment)});
  EXPECT_EQ(run.Wait(120), 0) << program << ": " << run.standardError();
}

TEST(Past2038, DatesNamesAndTimesInTheFiles) {
  testing::TempDir tmp;
  WallWorld world(tmp / "root", tmp / "scratch");

  // A caller's post, sent out: its date.
  RunAt2040(world.home, WALL_ACTOR_PROGRAM,
            {"node", world.home.string(), "1", "Ann", "1", "1",
             (tmp / "told").string()});
  std::vector<store::PostHeader> posts =
      store::ReadRecordFile<store::PostHeader>(world.home /
                                               store::names::kMsgs);
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().date, (store::StoredDate{2040, 3, 5}));

  // The queue's files as written a minute before (by the host's touch,
  // whatever this build's time_t): the ZIP entries carry their times.
  ASSERT_EQ(std::system(("touch -d @" + std::to_string(kMinuteBefore) + " " +
                         (world.home / "Outfiles").string() + "/*")
                            .c_str()),
            0);
  RunAt2040(world.home, MURLINK_PROGRAM, {"OUT"});

  // One announcement per destination, dated the moment, naming a packet
  // named after the moment; each packet's entries from the queue dated a
  // minute before, the sender's address it adds dated the moment.
  std::set<std::string> destinations;
  for (const fs::directory_entry& e : fs::directory_iterator(world.mail)) {
    SCOPED_TRACE(e.path().string());
    const std::string bytes = FileText(e.path());
    std::optional<mailer::StoredMessage> message =
        mailer::DecodeStoredMessage(base::Bytes(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->dateText, "05 Mar 40  21:45:30");
    const std::string destination = "1:1/" + std::to_string(message->destNode);
    destinations.insert(destination);
    const fs::path packet =
        message->subject.substr(message->subject.front() == '^' ? 1 : 0);
    EXPECT_EQ(packet.filename().string(),
              mailer::MakePacketName(destination, kMomentTime, "MRV"));
    ASSERT_TRUE(fs::exists(packet));
    const fs::path list = tmp / "list";
    ASSERT_EQ(std::system(("TZ=UTC zipinfo -T " + packet.string() + " > " +
                           list.string())
                              .c_str()),
              0);
    // zipinfo's lines of entries: "-rw-r--r-- ... 20400305.214430 NAME".
    std::istringstream entries(FileText(list));
    int files = 0, dated = 0;
    for (std::string line; std::getline(entries, line);) {
      if (!line.starts_with("-")) continue;
      ++files;
      const bool sender = line.ends_with(" SENDER.DAT");
      dated += line.find(sender ? " 20400305.214530 " : " 20400305.214430 ") !=
               std::string::npos;
    }
    EXPECT_GE(files, 4) << FileText(list);
    EXPECT_EQ(dated, files) << FileText(list);
  }
  EXPECT_EQ(destinations, (std::set<std::string>{"1:1/2", "1:1/3"}));
}

}  // namespace
}  // namespace murivane
