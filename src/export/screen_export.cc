#include "export/screen_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/io_result.h"
#include "store/file_names.h"
#include "store/post_lines.h"
#include "store/presence.h"
#include "store/wall_data.h"
#include "store/wall_lock.h"

namespace murivane::exporter {
namespace {

constexpr std::size_t kPartLineLength = 255;
// Above every node number, so that an exporter is never taken for a node.
constexpr int kFirstExporterId = 251;
constexpr int kLastExporterId = 255;

int FirstPostOfRange(const store::PostList& posts, int lastPosts) {
  int count = static_cast<int>(posts.size());
  if (lastPosts == 0) return wall::LastPageStart(posts, count);
  return std::max(1, count - lastPosts + 1);
}

// A missing SysInfo.Dat gives settings that are all zero: no addresses, no
// dates.
store::SystemSettings ZeroSettings() {
  store::SystemSettings s;
  s.maxPosts = 0;
  s.linesPerLevel = {};
  s.keepUserDays = 0;
  s.allowAnonymous = 0;
  s.ownSignature.address = {0, 0, 0};
  return s;
}

// A file written under a temporary name beside its place and renamed into
// place when complete; removed if it is never completed.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path path)
      : path_(std::move(path)), temp_(path_.string() + ".XXXXXX") {
    int fd = ::mkstemp(temp_.data());
    if (fd < 0) store::IoFailure(base::IoResultFromErrno(errno), path_);
    file_ = base::File(fd);
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ~AtomicFile() {
    if (!done_) ::unlink(temp_.c_str());
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes) {
    auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (int r = file_.WriteAt(size_, std::span(data, bytes.size())))
      store::IoFailure(r, path_);
    size_ += bytes.size();
  }
  void Commit() {
    file_.Close();
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
      store::IoFailure(base::IoResultFromErrno(errno), path_);
    done_ = true;
  }

 private:
  std::filesystem::path path_;
  std::string temp_;
  base::File file_;
  std::uint64_t size_ = 0;
  bool done_ = false;
};

// The exporter's entry in Inuse.Dat, with its presence lock; removed on
// every way out.
class Registration {
 public:
  Registration(store::DataDir& dir, const store::RandomSource& random)
      : dir_(dir) {
    for (int attempt = 1;; ++attempt) {
      if (TryRegister(random)) return;
      if (attempt == store::kOpenTries)
        throw base::ProgramExit(base::kIoAccessDenied,
                                "no exporter id is free in Inuse.Dat");
      dir_.clock().PauseTenths(store::kRetryTenths);
    }
  }
  ~Registration() {
    try {
      store::WallLock lock(dir_, {.write = store::Bit(store::kInuse)});
      store::LeaveInuse(lock, presence_->id());
    } catch (const base::ProgramExit&) {
    } catch (const base::RunTimeError&) {
      // Left behind; dropped by the next look at Inuse.Dat, since its
      // presence lock goes with this process.
    }
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  bool TryRegister(const store::RandomSource& random) {
    store::WallLock lock(dir_, {.write = store::Bit(store::kInuse)});
    std::vector<store::NodeId> held = store::LiveInuse(lock);
    for (int tries = 0; tries < 8; ++tries) {
      std::optional<std::uint8_t> id = ChooseExporterId(held, random);
      if (!id) return false;
      if ((presence_ = store::Presence::TryHold(dir_, *id))) {
        store::EnterInuse(lock, *id);
        return true;
      }
      held.push_back(*id);  // a live exporter not yet listed
    }
    return false;
  }

  store::DataDir& dir_;
  std::optional<store::Presence> presence_;
};

// The lists and the lines are read under one lock, so that the bulletins
// show the wall as it was at one moment.
void Export(const ExportOptions& options, store::DataDir& dir,
            const store::RandomSource& random) {
  store::WallLock lock(dir, {.read = store::kListResources});
  std::vector<store::SystemSettings> info =
      store::LoadRecords<store::SystemSettings>(dir, store::names::kSysInfo);
  store::SystemSettings settings = info.empty() ? ZeroSettings() : info.front();
  store::UserList users =
      store::LoadRecords<store::UserRecord>(dir, store::names::kUsers);
  store::PostList posts =
      store::LoadRecords<store::PostHeader>(dir, store::names::kMsgs);
  store::SignatureList sigs =
      store::LoadRecords<store::BbsSignature>(dir, store::names::kSig);
  wall::WallLists lists{settings, users, posts, sigs};
  std::vector<std::string> footers;

  struct Output {
    const std::string& name;
    const char* extension;
    bool ansi;
  };
  const Output outputs[] = {{options.ansiFile, ".ANS", true},
                            {options.textFile, ".ASC", false}};
  std::vector<std::unique_ptr<AtomicFile>> files;
  std::vector<std::unique_ptr<ScreenWriter>> writers;
  for (const Output& out : outputs) {
    auto part = [&](const std::string& base) {
      if (base.empty()) return std::string();
      return ReadScreenPart(ResolveOutputPath(dir.dir(), base + out.extension))
          .value_or("");
    };
    AtomicFile& file = *files.emplace_back(
        std::make_unique<AtomicFile>(ResolveOutputPath(dir.dir(), out.name)));
    ScreenWriter& writer = *writers.emplace_back(std::make_unique<ScreenWriter>(
        out.ansi, [&file](std::string_view bytes) { file.Write(bytes); }));
    writer.Text(part(options.header));
    WriteHeading(writer, !options.header.empty());
    footers.push_back(part(options.footer));
  }
  {
    // Both bulletins are written in one pass over the lines.
    std::optional<store::PostLineReader> reader;
    if (!posts.empty()) reader.emplace(dir, store::OpenKind::kMustExist);
    ForEachExportRow(
        lists, options.lastPosts,
        [&](int n, store::PostLine& line) { reader->ReadInto(n, line); },
        random(static_cast<unsigned>(wall::kEmptyWallTexts.size())),
        [&](const store::PostLine& line, bool indent) {
          for (auto& writer : writers) {
            if (indent) writer->Text("  ");
            writer->ColouredLine(line.text, line.colours);
          }
        });
  }
  for (std::size_t i = 0; i < writers.size(); ++i) {
    writers[i]->Text(footers[i]);
    writers[i]->Flush();
    files[i]->Commit();
  }
}

}  // namespace

void ForEachExportRow(
    const wall::WallLists& wall, int lastPosts,
    const std::function<void(int n, store::PostLine& line)>& readLine,
    unsigned emptyChoice,
    const std::function<void(const store::PostLine& line, bool indent)>& row) {
  if (wall.posts.empty()) {
    for (const wall::PageRow& r : wall::EmptyWall(emptyChoice))
      row(r.line, !r.footer);
    return;
  }
  wall::FooterRules rules = wall::RulesForExport(wall.settings);
  int count = static_cast<int>(wall.posts.size());
  store::PostLine line;
  for (int n = FirstPostOfRange(wall.posts, lastPosts); n <= count; ++n) {
    const store::PostHeader& post = wall.posts[static_cast<std::size_t>(n - 1)];
    for (int i = 0; i < wall::ShownLines(post); ++i) {
      readLine(post.firstLine + i, line);
      wall::BlankControls(line);
      row(line, true);
    }
    row(wall::FooterRow(post, wall, rules), false);
  }
}

void WriteHeading(ScreenWriter& out, bool headerNamed) {
  out.SetColours(11, 0);
  if (!headerNamed) out.ClearScreen();
  out.Text(kProgramTitle);
  out.LineEnd();
  out.SetFore(15);
  out.Text(std::string(79, '\xC4'));
  out.LineEnd();
}

std::optional<std::string> ReadScreenPart(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string all{std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>()};
  if (std::size_t eof = all.find('\x1A'); eof != std::string::npos)
    all.resize(eof);
  std::string out;
  std::string_view rest = all;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += line.substr(0, std::min(line.size(), kPartLineLength));
    out += "\r\n";
  }
  return out;
}

std::optional<std::uint8_t> ChooseExporterId(
    const std::vector<std::uint8_t>& held, const store::RandomSource& random) {
  std::vector<std::uint8_t> free;
  for (int id = kFirstExporterId; id <= kLastExporterId; ++id)
    if (std::find(held.begin(), held.end(), id) == held.end())
      free.push_back(static_cast<std::uint8_t>(id));
  if (free.empty()) return std::nullopt;
  return free[random(static_cast<unsigned>(free.size()))];
}

std::filesystem::path ResolveOutputPath(const std::filesystem::path& dir,
                                        const std::string& name) {
  if (!name.empty() && name.front() == '/')
    return base::ResolvePath("/", name.substr(1));
  return base::ResolvePath(dir, name);
}

int RunExporter(const std::vector<std::string>& args, store::DataDir& dir,
                const store::RandomSource& random, std::string& console) {
  ExportOptions options = ParseExportOptions(args);
  try {
    Registration registration(dir, random);
    Export(options, dir, random);
  } catch (const base::ProgramExit& e) {
    if (!e.detail().empty()) console += e.detail() + "\n";
    return e.code();
  } catch (const base::RunTimeError& e) {
    console += "Runtime error " + std::to_string(e.number()) + " at " +
               e.where().file + ":" + std::to_string(e.where().line) + ": " +
               e.what() + "\n";
    return std::clamp(e.number(), 1, 255);
  }
  console += kDoneMessage;
  return 0;
}

}  // namespace murivane::exporter
