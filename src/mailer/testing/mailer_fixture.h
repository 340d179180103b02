// Test fixture: door directories with their IBBS.CFG, netmail, inbound and
// work directories in a scratch folder, a clock the test sets, and a
// scripted console.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/testing/manual_clock.h"
#include "mailer/config_setup.h"
#include "mailer/testing/stream_console.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/shared_file.h"
#include "store/testing/record_files.h"
#include "testing/temp_dir.h"

namespace murivane::mailer {

namespace fs = std::filesystem;
using store::ReadRecordFile;
using store::WriteRecordFile;

// 15 December 2026, 13:05:09.27.
inline constexpr base::LocalTime kMailerNow{2026, 12, 15,
                                            13 * 3600 + 5 * 60 + 9, 27};

inline store::UserRecord Author(std::string name,
                                std::uint8_t access = store::kNormal) {
  store::UserRecord u;
  u.name = name;
  u.signature = name + " sig";
  u.signatureColours = std::string(u.signature.size(), '\x1E');
  u.lastOn = {2026, 12, 1};
  u.access = access;
  u.lastRead = 5;
  return u;
}

inline std::vector<store::PostLine> Text(std::vector<std::string> texts) {
  std::vector<store::PostLine> out;
  for (std::string& t : texts) {
    std::string colours;
    for (std::size_t i = 0; i < t.size(); ++i)
      colours += static_cast<char>(0x10 + i % 16);
    out.push_back({std::move(t), colours});
  }
  return out;
}

// One door directory.
struct Wall {
  testing::TempDir tmp;
  fs::path home() const { return tmp.path(); }
  fs::path netmail() const { return tmp / "netmail"; }
  fs::path inbound() const { return tmp / "inbound"; }
  fs::path operator/(const std::string& name) const { return tmp / name; }

  void WriteConfig(const std::string& address, const std::string& mailer,
                   const std::vector<std::string>& route,
                   const std::string& extension = "MRV") {
    testing::WriteText(tmp / "IBBS.CFG",
                       "Wall " + address + "\r\n" + address + "\r\n" +
                           netmail().string() + "\r\n" + inbound().string() +
                           "\r\n" + extension + "\r\n" + mailer + "\r\n");
    std::string text;
    for (const std::string& line : route) text += line + "\r\n";
    testing::WriteText(tmp / "ROUTE.CFG", text);
  }
};

class MailerFixture : public ::testing::Test {
 protected:
  base::ManualClock clock{kMailerNow};
  std::istringstream in;
  std::ostringstream out;
  StreamConsole console{in, out, clock, {}};
  // What a run tells on standard error, and its exit code.
  std::ostringstream errors;
  Failures failures{console, errors};

  HandlerConfig Load(const Wall& wall) {
    return LoadHandlerConfig(console, wall.home());
  }

  // Two walls that send to each other, `a` at 1:234/56 and `b` at
  // 1:234/57, loaded once so that their work directories exist; `b` has its
  // sysop, Bea.
  void Connect(Wall& a, Wall& b) {
    a.WriteConfig("1:234/56", "BINKLEY", {"1:234/57"});
    b.WriteConfig("1:234/57", "BINKLEY", {"1:234/56"});
    Load(a);
    Load(b);
    WriteRecordFile<store::UserRecord>(b / "Users.Dat",
                                       {Author("Bea", store::kSysop)});
  }

  // Queues a post in a wall's Outfiles as the door does when a caller
  // sends one, and returns its fingerprint.
  store::DupeEntry Queue(const Wall& wall, const store::UserRecord& author,
                         std::int16_t authorNumber,
                         const std::vector<store::PostLine>& lines,
                         store::NetAddress origin = {1, 234, 56}) {
    store::DataDir dir(wall.home(), clock);
    fs::create_directories(wall / "Outfiles");
    store::PostHeader h;
    h.author = authorNumber;
    h.date = store::Today(clock);
    h.origin = origin;
    store::DupeEntry f = store::PostFingerprint(lines, author, h);
    store::WriteOutgoingCopies(dir, f, lines, h, author);
    return f;
  }
};

}  // namespace murivane::mailer
