// The exporter's outside input: its command line (parameters separated by
// NUL bytes here), the header and footer files it copies, the sysop's style
// sheet for the web page, and the wall's texts as they go into the web page
// and the JSON feed. Lines copied from a file never exceed 255 characters;
// the page holds no markup but its own and no control character; the feed
// parses and holds every text as the bulletins show it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/program_info.h"
#include "export/export_options.h"
#include "export/screen_export.h"
#include "export/web_export.h"
#include "export/web_text.h"
#include "wall/page/page_builder.h"

using namespace murivane;

namespace {

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == at) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool HasControl(const std::string& text, std::string_view allowed) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && allowed.find(c) == std::string_view::npos)
      return true;
  }
  return false;
}

// Every "<" of the page opens one of its own elements.
bool OnlyOwnMarkup(const std::string& html) {
  static const char* const kTags[] = {
      "<!DOCTYPE html>", "<html ",  "</html>",  "<head>",  "</head>",
      "<meta ",          "<title>", "</title>", "<style>", "</style>",
      "<body>",          "</body>", "<div ",    "</div>",  "<pre ",
      "</pre>",          "<span ",  "</span>"};
  for (std::size_t at = html.find('<'); at != std::string::npos;
       at = html.find('<', at + 1)) {
    bool known = false;
    for (const char* tag : kTags)
      known = known || html.compare(at, std::strlen(tag), tag) == 0;
    if (!known) return false;
  }
  return true;
}

// A wall made from the input's pieces (cut at line ends): the BBS's name,
// an alias and its colours, then the posts' lines as text and colours, three
// lines to a post. Its page and feed must hold the texts as they are.
void WebOutputsOf(const std::string& text) {
  std::vector<std::string> pieces = Split(text, '\n');
  pieces.resize(std::max<std::size_t>(pieces.size(), 3));
  store::SystemSettings settings;
  settings.showDates = 1;
  settings.echoOn = 1;
  settings.ownSignature.bbsName = pieces[0].substr(0, 30);
  store::UserRecord author;
  author.signature = pieces[1].substr(0, 30);
  author.signatureColours = pieces[2].substr(0, 30);
  store::UserList users = {author};
  store::PostList posts;
  store::SignatureList sigs = {{{}, {2, 5, 7}, pieces[0], pieces[1]}};
  std::vector<store::PostLine> lines;
  for (std::size_t i = 3; i < pieces.size(); i += 2) {
    lines.push_back({pieces[i].substr(0, 80),
                     i + 1 < pieces.size() ? pieces[i + 1].substr(0, 80) : ""});
    if (lines.size() % 3 == 1) {
      store::PostHeader post;
      post.author = static_cast<std::int16_t>(1 + posts.size() % 2);
      post.anonymous = static_cast<std::uint8_t>(posts.size() % 3 == 2);
      if (posts.size() % 2 == 1) post.origin = {2, 5, 7};
      post.firstLine = static_cast<std::int16_t>(lines.size());
      posts.push_back(post);
    }
    posts.back().lastLine = static_cast<std::int16_t>(lines.size());
  }
  wall::WallLists wall{settings, users, posts, sigs};
  exporter::WebPageWriter page(settings.ownSignature.bbsName,
                               exporter::StyleSheetText(pieces[1] + pieces[2]));
  exporter::FeedWriter feed(base::ReleaseTitle(), settings.ownSignature);
  exporter::WebOutputs web(&page, &feed, wall);
  web.Heading(base::ReleaseTitle());
  exporter::ForEachExportRow(
      wall, 1 << 30,
      [&](int n, store::PostLine& line) {
        line = lines[static_cast<std::size_t>(n - 1)];
      },
      0, [&](const exporter::ExportRow& row) { web.Row(row); });
  web.Finish();

  const std::string& html = page.bytes();
  if (HasControl(html, "\n\t") || !OnlyOwnMarkup(html)) std::abort();
  if (HasControl(feed.bytes(), "\n")) std::abort();
  nlohmann::json doc = nlohmann::json::parse(feed.bytes());
  if (doc["bbs"]["name"] != base::Cp437ToUtf8(settings.ownSignature.bbsName))
    std::abort();
  std::size_t line = 0;
  for (const nlohmann::json& post : doc["posts"]) {
    for (const nlohmann::json& runs : post["lines"]) {
      std::string shown;
      for (const nlohmann::json& run : runs) {
        shown += run["text"].get<std::string>();
        if (run["fore"] < 0 || run["fore"] > 15 || run["back"] < 0 ||
            run["back"] > 7)
          std::abort();
      }
      // Exported post lines carry no terminal controls: they are blanked.
      store::PostLine expected = lines.at(line++);
      wall::BlankControls(expected);
      if (shown != base::Cp437ToUtf8(expected.text)) std::abort();
    }
  }
  if (line != lines.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  exporter::ExportOptions options = exporter::ParseExportOptions(args);
  if (options.lastPosts < 0) std::abort();

  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("murivane-part-" + std::to_string(getpid()));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  std::optional<std::string> part = exporter::ReadScreenPart(file);
  std::filesystem::remove(file);
  if (!part) std::abort();
  std::size_t lineStart = 0;
  for (std::size_t at = part->find("\r\n"); at != std::string::npos;
       at = part->find("\r\n", lineStart)) {
    if (at - lineStart > 255 + 1) std::abort();  // a CR inside a line may stay
    lineStart = at + 2;
  }
  if (lineStart != part->size()) std::abort();

  std::string css = exporter::StyleSheetText(text);
  if (css.find('<') != std::string::npos || HasControl(css, "\t\n"))
    std::abort();
  WebOutputsOf(text);
  return 0;
}
