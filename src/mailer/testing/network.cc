#include "mailer/testing/network.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "mailer/testing/stand_in_mailer.h"
#include "mailer/work_files.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/post_lines.h"
#include "store/transaction.h"
#include "store/wall_data.h"
#include "store/wall_lock.h"
#include "testing/program_launch.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `program` with `args` in `dir`, its output in `log`; its exit code.
int RunProgram(const fs::path& dir, const std::vector<std::string>& args,
               const fs::path& log) {
  const murivane::testing::ProgramLaunch launch(
      args.front(), std::vector<std::string>(args.begin() + 1, args.end()));
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int none = ::open("/dev/null", O_RDONLY);
    if (out < 0 || none < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(none, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    launch.Exec();
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for murlink");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string DateText(const store::StoredDate& d) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// Everything that makes a post the same post, its lines up to the last
// with text; and a short description for messages.
std::string KeyOf(const std::string& author, bool anonymous,
                  const store::StoredDate& date,
                  const store::NetAddress& origin,
                  std::vector<store::PostLine> lines) {
  lines.resize(store::LinesWithText(lines));
  std::string key = author + (anonymous ? " (anonymous)" : "") + ", " +
                    DateText(date) + ", " + std::to_string(origin.zone) + ":" +
                    std::to_string(origin.net) + "/" +
                    std::to_string(origin.node) + ":";
  static constexpr char kHex[] = "0123456789abcdef";
  for (const store::PostLine& l : lines) {
    key += " \"" + l.text + "\" colours ";
    for (char c : l.colours) {
      key += kHex[static_cast<unsigned char>(c) >> 4];
      key += kHex[static_cast<unsigned char>(c) & 15];
    }
  }
  return key;
}

// How many times each post lies on a wall, by key.
std::map<std::string, int> PostsOn(const fs::path& home) {
  base::SystemClock clock;
  store::DataDir dir(home, clock);
  store::WallLock lock(dir, {.read = store::kListResources});
  store::WallData wall(dir);
  wall.Load(lock);
  store::PostLineReader reader(dir, store::OpenKind::kOpen);
  std::map<std::string, int> posts;
  for (const store::PostHeader& h : wall.posts) {
    std::vector<store::PostLine> lines;
    for (int n = h.firstLine; n <= h.lastLine; ++n)
      lines.push_back(reader.Read(n));
    const store::UserRecord* author = wall.UserAt(h.author);
    ++posts[KeyOf(author != nullptr ? author->name : "?", h.anonymous != 0,
                  h.date, h.origin, std::move(lines))];
  }
  return posts;
}

std::string Examples(const std::vector<std::string>& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.size() && i < 3; ++i)
    text += "\n    " + keys[i];
  return text;
}

}  // namespace

base::LocalTime SimulatedClock::Now() {
  base::LocalTime t = system_.Now();
  t.year = day_.year;
  t.month = day_.month;
  t.day = day_.day;
  return t;
}

void SimulatedClock::NextDay() {
  using namespace std::chrono;
  year_month_day next{
      sys_days{year_month_day{year{day_.year}, month{day_.month},
                              std::chrono::day{day_.day}}} +
      days{1}};
  day_ = {static_cast<std::uint16_t>(int{next.year()}),
          static_cast<std::uint16_t>(unsigned{next.month()}),
          static_cast<std::uint16_t>(unsigned{next.day()})};
}

Network::Network(NetworkOptions options)
    : options_(std::move(options)),
      clock_(options_.firstDay),
      up_(static_cast<std::size_t>(options_.walls), true) {
  // murlink runs in the walls' directories.
  options_.murlink = fs::absolute(options_.murlink).string();
  for (int k = 0; k < size(); ++k) MakeWall(k);
}

fs::path Network::Home(int wall) const {
  return options_.root / ("wall" + std::to_string(wall)) / "door";
}

store::NetAddress Network::Address(int wall) const {
  return {1, 1, static_cast<std::int16_t>(wall + 1)};
}

void Network::MakeWall(int wall) {
  fs::path home = Home(wall), base = home.parent_path();
  for (const fs::path& d :
       {home / "Infiles", home / "Outfiles", base / "outb", base / "inb"})
    fs::create_directories(d);
  std::string address = "1:1/" + std::to_string(wall + 1);
  WriteFile(home / "IBBS.CFG", "Wall " + std::to_string(wall) + "\r\n" +
                                   address + "\r\n" + (base / "outb").string() +
                                   "\r\n" + (base / "inb").string() +
                                   "\r\nMRV\r\nBINKD\r\n");
  std::string route;
  for (auto [a, b] : options_.links) {
    if (a == wall) route += "1:1/" + std::to_string(b + 1) + "\r\n";
    if (b == wall) route += "1:1/" + std::to_string(a + 1) + "\r\n";
  }
  WriteFile(home / "ROUTE.CFG", route);

  store::SystemSettings settings = store::NewSettings(clock_.day());
  settings.maxPosts = options_.maxPosts;
  settings.keepPostDays = options_.keepPostDays;
  settings.keepUserDays = options_.keepUserDays;
  settings.echoOn = 1;
  settings.ownSignature.address = Address(wall);
  settings.ownSignature.bbsName = "Wall " + std::to_string(wall);
  settings.ownSignature.bbsNameColours = std::string(1, '\x0B');
  store::DataDir dir(home, clock_);
  store::ReplaceFile(dir, store::kSettings, store::names::kSysInfo,
                     std::vector<store::SystemSettings>{settings});
  store::WallData data(dir);
  data.StartSession(1);
  data.FindOrAddUser("Sysop " + std::to_string(wall));  // the first: sysop
  data.EndSession();
}

int Network::Diameter() const {
  std::vector<std::vector<int>> next(static_cast<std::size_t>(size()));
  for (auto [a, b] : options_.links) {
    next[static_cast<std::size_t>(a)].push_back(b);
    next[static_cast<std::size_t>(b)].push_back(a);
  }
  int diameter = 0;
  for (int from = 0; from < size(); ++from) {
    std::vector<int> distance(static_cast<std::size_t>(size()), -1);
    std::deque<int> todo = {from};
    distance[static_cast<std::size_t>(from)] = 0;
    while (!todo.empty()) {
      int at = todo.front();
      todo.pop_front();
      for (int n : next[static_cast<std::size_t>(at)])
        if (distance[static_cast<std::size_t>(n)] < 0) {
          distance[static_cast<std::size_t>(n)] =
              distance[static_cast<std::size_t>(at)] + 1;
          todo.push_back(n);
        }
    }
    for (int d : distance) {
      if (d < 0) throw std::runtime_error("the walls are not all linked");
      diameter = std::max(diameter, d);
    }
  }
  return diameter;
}

void Network::Post(int wall, const std::string& caller,
                   const std::vector<std::vector<store::PostLine>>& posts,
                   bool anonymous) {
  store::DataDir dir(Home(wall), clock_);
  store::WallData data(dir);
  data.StartSession(1);
  data.FindOrAddUser(caller);
  for (std::vector<store::PostLine> lines : posts) {
    lines.resize(store::LinesWithText(lines));  // as the editor leaves them
    store::PostHeader h = data.SavePost(lines, anonymous, true);
    posts_.push_back(
        {wall, data.CurrentUser()->name, anonymous, h.date, h.origin, lines});
  }
  data.EndSession();
}

void Network::Session(int wall) {
  store::DataDir dir(Home(wall), clock_);
  store::WallData data(dir);
  data.StartSession(1);
  data.EndSession();
}

void Network::NextDay() {
  clock_.NextDay();
  for (int k = 0; k < size(); ++k)
    if (up_[static_cast<std::size_t>(k)]) Session(k);
}

void Network::SetUp(int wall, bool up) {
  up_[static_cast<std::size_t>(wall)] = up;
}

double Network::RunMurlink(int wall, const std::vector<std::string>& words) {
  fs::path log = Home(wall).parent_path() / "murlink.log";
  std::vector<std::string> args = {options_.murlink};
  args.insert(args.end(), words.begin(), words.end());
  auto start = std::chrono::steady_clock::now();
  int code = RunProgram(Home(wall), args, log);
  double ms = std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  if (code != 0)
    throw std::runtime_error("murlink on wall " + std::to_string(wall) +
                             " ended with " + std::to_string(code) + ":\n" +
                             ReadFile(log));
  return ms;
}

void Network::TimedIn(int wall, MailFigures& figures) {
  fs::path pending = options_.root / "pending";
  bool keep = !options_.slowestInPackets.empty();
  if (keep) {
    fs::remove_all(pending);
    fs::create_directories(pending);
    for (const fs::path& p :
         FindPackets(Home(wall).parent_path() / "inb", "MRV"))
      fs::copy_file(p, pending / p.filename());
  }
  double ms = RunMurlink(wall, {"IN"});
  if (keep && ms > totals_.slowestInMs) {
    fs::remove_all(options_.slowestInPackets);
    fs::rename(pending, options_.slowestInPackets);
  }
  figures.slowestInMs = std::max(figures.slowestInMs, ms);
  totals_.slowestInMs = std::max(totals_.slowestInMs, ms);
}

MailFigures Network::Round() {
  MailFigures figures;
  for (int k = 0; k < size(); ++k) {
    if (!up_[static_cast<std::size_t>(k)]) continue;
    ++figures.inRuns;
    if (options_.timeIn) {
      TimedIn(k, figures);
      RunMurlink(k, {"OUT"});
    } else {
      RunMurlink(k, {"IN", "OUT"});
    }
  }
  std::vector<MailNode> nodes;
  for (int k = 0; k < size(); ++k) {
    fs::path base = Home(k).parent_path();
    nodes.push_back({{1, 1, k + 1, 0},
                     base / "outb",
                     base / "inb",
                     up_[static_cast<std::size_t>(k)]});
  }
  Carried carried = CarryMail(nodes, options_.copies);
  figures.packets = carried.files * options_.copies;
  figures.bytes = carried.bytes;
  totals_.packets += figures.packets;
  totals_.bytes += figures.bytes;
  totals_.inRuns += figures.inRuns;
  return figures;
}

int Network::RoundsUntilQuiet(int limit) {
  for (int rounds = 0; rounds < limit; ++rounds)
    if (Round().packets == 0) return rounds;
  throw std::runtime_error("the network still carried mail after " +
                           std::to_string(limit) + " rounds");
}

std::string Network::Check() const {
  std::map<std::string, int> sent;
  for (const SentPost& p : posts_)
    ++sent[KeyOf(p.author, p.anonymous, p.date, p.origin, p.lines)];
  std::string report;
  for (int k = 0; k < size(); ++k) {
    std::map<std::string, int> held = PostsOn(Home(k));
    std::vector<std::string> missing, twice, strange;
    for (const auto& [key, count] : sent) {
      auto it = held.find(key);
      int on = it == held.end() ? 0 : it->second;
      if (on < count) missing.push_back(key);
      if (on > count) twice.push_back(key);
    }
    for (const auto& [key, count] : held)
      if (!sent.contains(key)) strange.push_back(key);
    if (missing.empty() && twice.empty() && strange.empty()) continue;
    report += "wall " + std::to_string(k) + ": " +
              std::to_string(missing.size()) + " missing, " +
              std::to_string(twice.size()) + " more than once, " +
              std::to_string(strange.size()) + " never sent" +
              Examples(missing) + Examples(twice) + Examples(strange) + "\n";
  }
  return report;
}

}  // namespace murivane::mailer
