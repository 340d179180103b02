// The web page of a real murivscr run, opened in headless Chromium: what the
// browser shows against what the bulletins of the same run say. The text of
// every row against the text bulletin, the computed colours of every
// character against the colours the ANSI bulletin gives it, on a monospace
// grid; hostile texts in posts, names and BBS names shown literally with
// nothing run, nothing logged and nothing fetched.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "base/cp437.h"
#include "base/program_info.h"
#include "store/testing/wall_fixture.h"
#include "testing/ansi_cells.h"
#include "testing/pty_process.h"
#include "testing/web_driver.h"

namespace murivane {
namespace {

using nlohmann::json;

// The VGA palette as the browser reports computed colours.
constexpr std::array<const char*, 16> kVga = {
    "rgb(0, 0, 0)",      "rgb(0, 0, 170)",     "rgb(0, 170, 0)",
    "rgb(0, 170, 170)",  "rgb(170, 0, 0)",     "rgb(170, 0, 170)",
    "rgb(170, 85, 0)",   "rgb(170, 170, 170)", "rgb(85, 85, 85)",
    "rgb(85, 85, 255)",  "rgb(85, 255, 85)",   "rgb(85, 255, 255)",
    "rgb(255, 85, 85)",  "rgb(255, 85, 255)",  "rgb(255, 255, 85)",
    "rgb(255, 255, 255)"};

int VgaIndex(const std::string& css) {
  for (std::size_t i = 0; i < kVga.size(); ++i)
    if (css == kVga[i]) return static_cast<int>(i);
  return -1;
}

// Every block of the page with each character's text, computed colours and
// place; and what would show that anything ran or was fetched.
constexpr const char* kInspect = R"(
const out = {
  title: document.title,
  tags: [...new Set([...document.querySelectorAll('*')].map(e => e.localName))],
  resources: performance.getEntriesByType('resource').map(e => e.name),
  navigations: performance.getEntriesByType('navigation').length,
  blocks: []
};
for (const pre of document.querySelectorAll('body > div.wall > pre')) {
  const cells = [];
  const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const style = getComputedStyle(node.parentElement);
    const range = document.createRange();
    let i = 0;
    for (const ch of node.data) {
      range.setStart(node, i);
      range.setEnd(node, i + ch.length);
      const r = range.getBoundingClientRect();
      cells.push({ch: ch, fore: style.color, back: style.backgroundColor,
                  x: r.left, y: r.top});
      i += ch.length;
    }
  }
  out.blocks.push({cls: pre.className, text: pre.innerText,
                   font: getComputedStyle(pre).fontFamily, cells: cells});
}
return out;
)";

std::vector<std::string> SplitRows(const std::string& text,
                                   const std::string& end) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t e = text.find(end); e != std::string::npos;
       e = text.find(end, at)) {
    rows.push_back(text.substr(at, e - at));
    at = e + end.size();
  }
  if (at < text.size()) rows.push_back(text.substr(at));
  return rows;
}

// A TCP port on the loopback that notes whether anyone connected to it.
class LoopbackListener {
 public:
  LoopbackListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      throw std::runtime_error("no loopback port");
    port_ = ntohs(addr.sin_port);
  }
  ~LoopbackListener() { ::close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Whether a connection is waiting, after a second's grace.
  bool Contacted() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 1000) > 0;
  }

 private:
  int fd_;
  int port_ = 0;
};

double Num(const json& j) { return j.get<double>(); }

// A block's characters, row by row.
std::vector<std::vector<json>> CellRows(const json& block) {
  std::vector<std::vector<json>> rows(1);
  for (const json& cell : block["cells"]) {
    if (cell["ch"] == "\n")
      rows.emplace_back();
    else
      rows.back().push_back(cell);
  }
  return rows;
}

std::string Glyph(std::uint8_t byte) {
  std::string out;
  base::AppendUtf8(out, base::Cp437ToUnicode(byte));
  return out;
}

class WebPageTest : public store::WallFixture {
 protected:
  std::string Bytes(const std::string& name) {
    auto bytes = testing::ReadBytes(tmp / name);
    return std::string(bytes.begin(), bytes.end());
  }

  // Hostile texts everywhere a text comes from the data files.
  void WriteHostileWall() {
    const store::StoredDate day{2024, 5, 1};
    store::UserRecord ann = User("<b>\"Ann\" & Co</b>", day);
    ann.signature = "</pre><script>x=1</script>";
    ann.signatureColours = "\xFF\x1C\xFF\x8A";  // first keeps the bars' white
    store::UserRecord bob = User("Bob", day);
    bob.signature = "Bob 'the' \"Great\" & <Co>";
    bob.signatureColours = "\x0D\xFF\xFF\xFF\x4F";
    store::SystemSettings settings = store::NewSettings(day);
    settings.showDates = 1;
    settings.echoOn = 1;
    settings.ownSignature.address = {1, 2, 3};
    settings.ownSignature.bbsName = kBbsName;
    WriteWall({ann, bob}, {{1, 3, day}, {2, 2, day}, {1, 1, day}, {2, 4, day}},
              settings);
    auto headers = Read<store::PostHeader>(store::names::kMsgs);
    headers[1].origin = {2, 250, 17};
    headers[2].anonymous = 1;
    headers[2].origin = {3, 1, 1};  // not in Sig.Dat
    Write(store::names::kMsgs, headers);
    Write<store::BbsSignature>(
        store::names::kSig,
        {{{}, {2, 250, 17}, "<iframe src=//x.invalid>'\"&", "\x0B\xFF\x4E"}});
    std::string sixteen, fores, backs;
    for (int i = 0; i < 16; ++i) {
      sixteen += "0123456789ABCDEF"[i];
      fores += static_cast<char>(i);
      backs += static_cast<char>((i % 8) * 16 + 15 - i);
    }
    Write<store::PostLine>(
        store::names::kMsgTxt,
        {{"</pre><script>document.title='pwned'</script>", "\x1E"},
         {"<img src=x onerror=\"document.body.append('pwned')\">&amp; &lt;",
          "\xFF"},  // goes on in the colour of the line before
         {"\xDB\xDB\xB0\xB1\xB2 \xC9\xCD\xBB \x82t\xE9",
          "\x4C\xFF\x19\xFF\xF0"},
         {"</span></pre></div><p id=pwned>p</p><!--", "\x70"},
         {std::string("ctl \x00\x07\x08\x09 \x0A \x0D \x0C\x1Bx\x7F\xFF end",
                      22),
          "\x0A\xFF\x8C"},
         {"", ""},
         {"&lt;script&gt; is text", "\x0E"},
         {sixteen, fores},
         {sixteen + sixteen, backs + "\x8F"},
         {"\xDC\xDF\xDB\xDD\xDE", ""}});
  }

  // Headless Chromium, started once for the test.
  testing::WebDriver& Browser() {
    if (!browser_) {
      try {
        browser_.emplace(CHROMEDRIVER_PROGRAM, CHROMIUM_PROGRAM,
                         scratch_.path());
      } catch (const std::exception& e) {
        throw std::runtime_error(
            std::string(e.what()) +
            " (the packages chromium and chromium-driver are needed; "
            "scripts/setup installs them)");
      }
    }
    return *browser_;
  }

  static constexpr const char* kBbsName = "<script>alert(1)</script>&\"'";

 private:
  testing::TempDir scratch_;  // the browser's profile
  std::optional<testing::WebDriver> browser_;
};

TEST_F(WebPageTest, BrowserShowsWhatTheBulletinsShow) {
  WriteHostileWall();
  {
    testing::PtyProcess run(tmp.path(), MURIVSCR_PROGRAM,
                            {"-Wpub Wall.html", "-JWall.json"});
    ASSERT_TRUE(run.Expect("Text and ANSI screens created.")) << run.seen();
    ASSERT_EQ(run.Wait(), 0) << run.seen();
  }
  // No control character in either file, whatever the posts hold.
  for (const char* name : {"pub Wall.html", "Wall.json"}) {
    std::string bytes = Bytes(name);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      ASSERT_TRUE((b >= 0x20 && b != 0x7F) || b == '\n')
          << name << " byte " << i << ": " << int{b};
    }
  }
  std::vector<std::string> text = SplitRows(Bytes("MURIV.ASC"), "\r\n");
  std::vector<testing::AnsiRow> ansi = testing::AnsiRows(Bytes("MURIV.ANS"));
  ASSERT_EQ(text.size(), 2u + (3 + 1) + (2 + 1) + (1 + 1) + (4 + 1));
  ASSERT_EQ(ansi.size(), text.size());

  testing::WebDriver& browser = Browser();
  browser.Open("file://" + (tmp / "pub Wall.html").string());
  json page = browser.Execute(kInspect);

  // Nothing ran, nothing was added, nothing was fetched, nothing logged.
  EXPECT_EQ(page["title"], std::string(kBbsName) + " - Murivane V" +
                               std::string(base::ReleaseVersion()));
  std::set<std::string> tags(page["tags"].begin(), page["tags"].end());
  EXPECT_EQ(tags,
            (std::set<std::string>{"html", "head", "meta", "title", "style",
                                   "body", "div", "pre", "span"}));
  EXPECT_EQ(page["resources"], json::array());
  EXPECT_EQ(page["navigations"], 1);
  json log = browser.BrowserLog();
  EXPECT_EQ(log, json::array()) << log.dump(1);

  // The heading, then one block per post, row for row as the bulletins.
  const std::vector<std::size_t> rowsPerBlock = {2, 4, 3, 2, 5};
  ASSERT_EQ(page["blocks"].size(), rowsPerBlock.size());
  // The grid's size from the heading: its bar row has 79 characters.
  std::vector<std::vector<json>> heading = CellRows(page["blocks"][0]);
  ASSERT_EQ(heading.size(), 2u);
  ASSERT_EQ(heading[1].size(), 79u);
  const json& first = heading[0][0];
  double charWidth = (Num(heading[1][78]["x"]) - Num(heading[1][0]["x"])) / 78;
  double lineHeight = Num(heading[1][0]["y"]) - Num(first["y"]);
  ASSERT_GT(charWidth, 4);
  ASSERT_GT(lineHeight, 8);
  std::size_t row = 0;
  for (std::size_t b = 0; b < rowsPerBlock.size(); ++b) {
    const json& block = page["blocks"][b];
    EXPECT_EQ(block["cls"], b == 0 ? "heading" : "post");
    EXPECT_NE(block["font"].get<std::string>().find("monospace"),
              std::string::npos);
    std::vector<std::string> shown = SplitRows(block["text"], "\n");
    ASSERT_EQ(shown.size(), rowsPerBlock[b]) << block["text"];
    std::vector<std::vector<json>> cells = CellRows(block);
    ASSERT_EQ(cells.size(), rowsPerBlock[b]);
    for (std::size_t r = 0; r < rowsPerBlock[b]; ++r, ++row) {
      SCOPED_TRACE("row " + std::to_string(row + 1));
      EXPECT_EQ(shown[r], base::Cp437ToUtf8(text[row]));
      ASSERT_EQ(cells[r].size(), ansi[row].size());
      for (std::size_t c = 0; c < cells[r].size(); ++c) {
        const json& cell = cells[r][c];
        const testing::AnsiCell& expected = ansi[row][c];
        EXPECT_EQ(cell["ch"], Glyph(expected.byte)) << "column " << c + 1;
        EXPECT_EQ(VgaIndex(cell["fore"]), expected.fore)
            << "column " << c + 1 << " " << cell["fore"];
        EXPECT_EQ(VgaIndex(cell["back"]), expected.back)
            << "column " << c + 1 << " " << cell["back"];
        // A grid: column c of row n is c character widths and n line
        // heights from the first character of the page.
        EXPECT_NEAR(Num(cell["x"]) - Num(first["x"]),
                    static_cast<double>(c) * charWidth, 0.5)
            << "column " << c + 1;
        EXPECT_NEAR(Num(cell["y"]) - Num(first["y"]),
                    static_cast<double>(row) * lineHeight, 0.5)
            << "column " << c + 1;
      }
    }
  }

  // The feed of the same run: the same posts with the names as they are.
  json feed = json::parse(Bytes("Wall.json"));
  EXPECT_EQ(feed["bbs"]["name"], kBbsName);
  ASSERT_EQ(feed["posts"].size(), 4u);
  EXPECT_EQ(feed["posts"][0]["author"], "</pre><script>x=1</script>");
  EXPECT_EQ(feed["posts"][1]["author"], "Bob 'the' \"Great\" & <Co>");
  EXPECT_EQ(feed["posts"][1]["bbs"], "<iframe src=//x.invalid>'\"&");
  EXPECT_EQ(feed["posts"][2]["author"], "Anonymous");
  EXPECT_EQ(feed["posts"][0]["lines"][0][0]["text"],
            "</pre><script>document.title='pwned'</script>");
  // The real name is on neither.
  EXPECT_EQ(feed.dump().find("Ann"), std::string::npos);
  for (const json& block : page["blocks"])
    EXPECT_EQ(block["text"].get<std::string>().find("Ann"), std::string::npos);
}

// A sysop's style sheet restyles the classes; what it tries to fetch is
// refused and never asked for.
TEST_F(WebPageTest, SysopStyleSheetRestylesTheClasses) {
  WriteWall({User("Ann", {2024, 5, 1})}, {{1, 2, {2024, 5, 1}}},
            store::NewSettings({2024, 5, 1}));
  LoopbackListener server;
  testing::WriteText(
      tmp / "Mine.css",
      "@import url(\"http://127.0.0.1:" + std::to_string(server.port()) +
          "/more.css\");\n"
          ".f15 { color: #123456; }\n"
          ".b0 { background-color: #654321; }\n"
          "pre.post { margin-bottom: 0.5em; }\n");
  {
    testing::PtyProcess run(tmp.path(), MURIVSCR_PROGRAM,
                            {"-Wwall.html", "-SMine.css"});
    ASSERT_EQ(run.Wait(), 0) << run.seen();
  }
  testing::WebDriver& browser = Browser();
  browser.Open("file://" + (tmp / "wall.html").string());
  json page = browser.Execute(kInspect);
  std::vector<std::vector<json>> heading = CellRows(page["blocks"][0]);
  ASSERT_EQ(heading.size(), 2u);
  const json& bar = heading[1][0];
  EXPECT_EQ(bar["fore"], "rgb(18, 52, 86)");
  EXPECT_EQ(bar["back"], "rgb(101, 67, 33)");
  EXPECT_FALSE(server.Contacted());
  json log = browser.BrowserLog();
  ASSERT_EQ(log.size(), 1u) << log.dump(1);
  EXPECT_NE(
      log[0]["message"].get<std::string>().find("Content Security Policy"),
      std::string::npos)
      << log.dump(1);
}

}  // namespace
}  // namespace murivane
