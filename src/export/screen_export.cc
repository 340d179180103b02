#include "export/screen_export.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/io_result.h"
#include "base/program_info.h"
#include "export/atomic_file.h"
#include "export/web_export.h"
#include "export/web_text.h"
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

// A style sheet that cannot be read is skipped, like a header file.
std::string ReadStyleSheet(const std::filesystem::path& dir,
                           const std::string& name) {
  if (name.empty()) return {};
  std::ifstream in(WebOutputPath(dir, name), std::ios::binary);
  std::string css{std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>()};
  return StyleSheetText(css);
}

// The web page and the JSON feed, those of them that were named: their
// files, their writers and what feeds both.
class WebFiles {
 public:
  WebFiles(const ExportOptions& options, const std::filesystem::path& dir,
           const wall::WallLists& lists) {
    if (!options.webPage.empty()) {
      pageFile_.emplace(WebOutputPath(dir, options.webPage));
      page_.emplace(PageTitle(lists.settings, base::ReleaseTitle()),
                    ReadStyleSheet(dir, options.styleSheet),
                    [this](std::string_view b) { pageFile_->Write(b); });
    }
    if (!options.jsonFeed.empty()) {
      feedFile_.emplace(WebOutputPath(dir, options.jsonFeed));
      feed_.emplace(base::ReleaseTitle(), lists.settings.ownSignature,
                    [this](std::string_view b) { feedFile_->Write(b); });
    }
    if (!page_ && !feed_) return;
    outputs_.emplace(page_ ? &*page_ : nullptr, feed_ ? &*feed_ : nullptr,
                     lists);
    outputs_->Heading(base::ReleaseTitle());
  }
  WebFiles(const WebFiles&) = delete;
  WebFiles& operator=(const WebFiles&) = delete;

  void Row(const ExportRow& row) {
    if (outputs_) outputs_->Row(row);
  }
  void Commit() {
    if (outputs_) outputs_->Finish();
    if (pageFile_) pageFile_->Commit();
    if (feedFile_) feedFile_->Commit();
  }

 private:
  std::optional<AtomicFile> pageFile_, feedFile_;
  std::optional<WebPageWriter> page_;
  std::optional<FeedWriter> feed_;
  std::optional<WebOutputs> outputs_;
};

// The lists and the lines are read under one lock, so that every output
// shows the wall as it was at one moment.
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
  WebFiles web(options, dir.dir(), lists);
  {
    // Every output is written in one pass over the lines.
    std::optional<store::PostLineReader> reader;
    if (!posts.empty()) reader.emplace(dir, store::OpenKind::kMustExist);
    ForEachExportRow(
        lists, options.lastPosts,
        [&](int n, store::PostLine& line) { reader->ReadInto(n, line); },
        random(static_cast<unsigned>(wall::kEmptyWallTexts.size())),
        [&](const ExportRow& row) {
          for (auto& writer : writers) {
            if (!row.footer) writer->Text("  ");
            writer->ColouredLine(row.line.text, row.line.colours);
          }
          web.Row(row);
        });
  }
  for (std::size_t i = 0; i < writers.size(); ++i) {
    writers[i]->Text(footers[i]);
    writers[i]->Flush();
    files[i]->Commit();
  }
  web.Commit();
}

}  // namespace

void WriteHeading(ScreenWriter& out, bool headerNamed) {
  out.SetColours(11, 0);
  if (!headerNamed) out.ClearScreen();
  out.Text(base::ReleaseTitle());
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

std::filesystem::path WebOutputPath(const std::filesystem::path& dir,
                                    const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  return dir / name;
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
  // Before anything is looked at, as --help.
  if (!options.problem.empty()) {
    console += UsageMessage(options.problem);
    return kUsageExit;
  }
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
