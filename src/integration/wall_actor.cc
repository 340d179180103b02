// A stand-in for the door's work on the wall, as real processes for the
// soak and crash tests: a caller posting, the sysop deleting and compacting,
// a start that runs daily maintenance. It goes through the same store calls
// as the door.
//
//   wall_actor node DIR NODE NAME POSTS SEND LOG
//       a session on node NODE for caller NAME, saving POSTS posts "NAME i"
//       (sent out when SEND is 1); each post saved is then written to LOG
//   wall_actor sysop DIR ROUNDS LOG
//       the sysop's session: ROUNDS times deletes the posts whose text
//       begins with "del", writing each to LOG first, makes those that
//       begin with "anon" anonymous, gives those that begin with "edit X"
//       the text "edited X", then compacts
//   wall_actor maint DIR
//       makes daily maintenance due and starts a session on node 250
//
// Exit code 0, or the program's exit code, or 200 for a run-time error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "store/file_names.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace murivane {
namespace {

void Log(const std::string& path, const std::string& line) {
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw base::RunTimeError(5, "cannot open " + path);
  std::string text = line + "\n";
  bool whole = ::write(fd, text.data(), text.size()) ==
               static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!whole) throw base::RunTimeError(101, "cannot write " + path);
}

std::vector<store::PostLine> Lines(const std::string& text) {
  return {{text, std::string(text.size(), '\x0E')},
          {"second line", std::string(11, '\x1B')}};
}

void Node(store::DataDir& dir, int node, const std::string& name, int posts,
          bool send, const std::string& log) {
  store::WallData wall(dir);
  wall.StartSession(static_cast<store::NodeId>(node));
  wall.FindOrAddUser(name);
  for (int i = 1; i <= posts; ++i) {
    std::string text = name + " " + std::to_string(i);
    wall.SavePost(Lines(text), false, send);
    Log(log, text);
    if (i % 5 == 0) wall.Refresh();
    wall.CurrentUser()->lastRead = static_cast<std::int16_t>(wall.postCount());
  }
  wall.EndSession();
}

void Sysop(store::DataDir& dir, int rounds, const std::string& log) {
  store::WallData wall(dir);
  wall.StartSession(0);
  wall.FindOrAddUser("SYSOP");
  for (int round = 0; round < rounds; ++round) {
    wall.Refresh();
    for (int n = 1; n <= wall.postCount(); ++n) {
      store::PostRef post = wall.RefOf(n);
      if (post.number == 0 || post.lines.empty()) continue;
      const std::string& first = post.lines[0].text;
      if (first.starts_with("anon")) wall.SetAnonymous(post, true);
      if (first.starts_with("edit "))
        wall.ReplacePostLines(post, Lines("edited" + first.substr(4)));
      if (!first.starts_with("del")) continue;
      Log(log, first);
      if (wall.RemovePost(post)) --n;
    }
    wall.CompactPosts();
  }
  wall.EndSession();
}

void Maintenance(store::DataDir& dir) {
  {
    store::Transaction t(dir, {.write = store::Bit(store::kSettings)});
    std::vector<store::SystemSettings> settings =
        store::LoadRecords<store::SystemSettings>(dir, store::names::kSysInfo);
    if (settings.empty()) throw base::RunTimeError(2, "no settings");
    settings[0].maintDate = {2000, 1, 1};
    t.Begin({}, {store::names::kSysInfo});
    store::WriteRecords(
        t.Rewrite(store::names::kSysInfo, store::kSystemSettingsSize),
        settings);
    t.Commit();
  }
  store::WallData wall(dir);
  wall.StartSession(250);
  wall.EndSession();
}

int Run(const std::vector<std::string>& args) {
  base::SystemClock clock;
  if (args.size() < 2) return 2;
  store::DataDir dir(args[1], clock);
  // As the door makes them at its start.
  std::filesystem::create_directories(dir.PathOf(store::names::kOutfiles));
  std::filesystem::create_directories(dir.PathOf(store::names::kInfiles));
  if (args[0] == "node" && args.size() == 7)
    Node(dir, std::stoi(args[2]), args[3], std::stoi(args[4]), args[5] == "1",
         args[6]);
  else if (args[0] == "sysop" && args.size() == 4)
    Sysop(dir, std::stoi(args[2]), args[3]);
  else if (args[0] == "maint" && args.size() == 2)
    Maintenance(dir);
  else
    return 2;
  return 0;
}

}  // namespace
}  // namespace murivane

int main(int argc, char** argv) {
  try {
    return murivane::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const murivane::base::ProgramExit& e) {
    std::fprintf(stderr, "wall_actor: exit %d %s\n", e.code(),
                 e.detail().c_str());
    return e.code();
  } catch (const murivane::base::RunTimeError& e) {
    std::fprintf(stderr, "wall_actor: error %d %s\n", e.number(), e.what());
    return 200;
  }
}
