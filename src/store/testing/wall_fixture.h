// Test fixture: a door directory in a scratch folder with a clock the test
// controls, and helpers that write and read its data files directly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/testing/exit_code.h"
#include "base/testing/manual_clock.h"
#include "store/file_names.h"
#include "store/shared_file.h"
#include "store/testing/record_files.h"
#include "store/wall_data.h"
#include "testing/temp_dir.h"

namespace murivane::store {

inline constexpr base::LocalTime kFixtureNow{2026, 12, 15, 12 * 3600, 0};

// A clock that runs a hook at every pause, to change the world between two
// tries of an open or a lock.
class HookClock final : public base::Clock {
 public:
  std::function<void(int)> onPause;
  int pauses = 0;
  base::LocalTime Now() override { return kFixtureNow; }
  void PauseTenths(int) override {
    ++pauses;
    if (onPause) onPause(pauses);
  }
};

using base::ExitCodeOf;

class WallFixture : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  base::ManualClock clock{kFixtureNow};
  DataDir dir{tmp.path(), clock};

  StoredDate today() { return Today(clock); }

  static StoredDate DaysBefore(StoredDate d, int days) {
    // Good enough for fixtures: walk back day by day through 28-day Februaries.
    static constexpr int kLen[] = {31, 28, 31, 30, 31, 30,
                                   31, 31, 30, 31, 30, 31};
    for (int i = 0; i < days; ++i) {
      if (--d.day == 0) {
        if (--d.month == 0) {
          d.month = 12;
          --d.year;
        }
        d.day = static_cast<std::uint16_t>(kLen[d.month - 1]);
      }
    }
    return d;
  }

  // Writes a data file behind the store's back. What the write-ahead log
  // holds goes into the files first, as when the last program leaves the
  // wall, so that no replay of it reaches what is written here.
  template <class Record>
  void Write(std::string_view name, const std::vector<Record>& records) {
    { WallLock settled(dir, {.write = Bit(kJournal), .emptyLog = true}); }
    WriteRecordFile(tmp / std::string(name), records);
  }

  template <class Record>
  std::vector<Record> Read(std::string_view name) {
    return ReadRecordFile<Record>(dir.PathOf(name));
  }

  static UserRecord User(std::string name, StoredDate lastOn,
                         std::uint8_t access = kNormal) {
    UserRecord u;
    u.name = name;
    u.signature = name;
    u.signatureColours = "\x0E";
    u.lastOn = lastOn;
    u.access = access;
    return u;
  }

  // Users "User 1" (the sysop), "User 2", ... who last called on `lastOn`.
  static std::vector<UserRecord> NumberedUsers(int count, StoredDate lastOn) {
    std::vector<UserRecord> users;
    for (int i = 1; i <= count; ++i)
      users.push_back(
          User("User " + std::to_string(i), lastOn, i == 1 ? kSysop : kNormal));
    return users;
  }

  // Lines "<tag> 1", "<tag> 2", ... so that copies can be told apart.
  static std::vector<PostLine> Lines(const std::string& tag, int count) {
    std::vector<PostLine> out;
    for (int i = 1; i <= count; ++i) {
      std::string text = tag + " " + std::to_string(i);
      out.push_back({text, std::string(text.size(), '\x0F')});
    }
    return out;
  }

  // Writes a wall: users, posts of the given sizes (author by index), with
  // their lines one after another in MsgTxt.Dat, and the settings.
  struct PostSpec {
    int author;
    int lines;
    StoredDate date;
  };
  void WriteWall(const std::vector<UserRecord>& users,
                 const std::vector<PostSpec>& posts,
                 const SystemSettings& settings) {
    std::vector<PostHeader> headers;
    std::vector<PostLine> lines;
    for (std::size_t i = 0; i < posts.size(); ++i) {
      PostHeader h;
      h.author = static_cast<std::int16_t>(posts[i].author);
      h.date = posts[i].date;
      h.firstLine = static_cast<std::int16_t>(lines.size() + 1);
      for (PostLine& l : Lines("p" + std::to_string(i + 1), posts[i].lines))
        lines.push_back(l);
      h.lastLine = static_cast<std::int16_t>(lines.size());
      headers.push_back(h);
    }
    Write(names::kUsers, users);
    Write(names::kMsgs, headers);
    Write(names::kMsgTxt, lines);
    Write(names::kSysInfo, std::vector<SystemSettings>{settings});
  }

  // The texts of a post's lines as MsgTxt.Dat holds them.
  std::vector<std::string> PostTexts(const PostHeader& h) {
    std::vector<PostLine> all = Read<PostLine>(names::kMsgTxt);
    std::vector<std::string> out;
    for (int i = h.firstLine; i <= h.lastLine; ++i)
      out.push_back(all.at(static_cast<std::size_t>(i - 1)).text);
    return out;
  }
};

}  // namespace murivane::store
