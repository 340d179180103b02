// The web page and the JSON feed: the escaping tables, colour resolution
// against the ANSI bulletin, run merging, and the files of a real run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/cp437.h"
#include "base/program_info.h"
#include "export/colour_runs.h"
#include "export/json_feed.h"
#include "export/screen_export.h"
#include "export/screen_writer.h"
#include "export/web_page.h"
#include "export/web_text.h"
#include "store/testing/wall_fixture.h"
#include "testing/ansi_cells.h"

namespace murivane::exporter {
namespace {

using nlohmann::json;

std::string Html(std::string_view cp437) {
  std::string out;
  AppendHtmlText(out, cp437);
  return out;
}

std::string Json(std::string_view cp437) {
  std::string out;
  AppendJsonText(out, cp437);
  return out;
}

// UTF-8 text split into its characters.
std::vector<std::string> Utf8Chars(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

TEST(WebText, EscapingTable) {
  struct Case {
    std::string cp437, html, json;
  };
  const Case cases[] = {
      {"Plain 123 ~", "Plain 123 ~", "Plain 123 ~"},
      {"&<>\"'\\", "&amp;&lt;&gt;&quot;&#39;\\",
       "\\u0026\\u003C\\u003E\\\"\\u0027\\\\"},
      {"</pre><script>", "&lt;/pre&gt;&lt;script&gt;",
       "\\u003C/pre\\u003E\\u003Cscript\\u003E"},
      // Control bytes as the glyphs a PC screen shows, 0 as a blank.
      {std::string("\x00\x07\x0A\x0D\x1B\x7F", 6), " •◙♪←⌂", " •◙♪←⌂"},
      {"\xC4\xB0\x82\xAF\xFF", "─░é»\u00A0", "─░é»\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Html(c.cp437), c.html) << c.cp437;
    EXPECT_EQ(Json(c.cp437), c.json) << c.cp437;
  }
}

TEST(WebText, NoByteLeavesAControlCharacterOrMarkup) {
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    for (const std::string& out : {Html(byte), Json(byte)}) {
      for (char c : out) {
        auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b;
      }
    }
    EXPECT_EQ(Html(byte).find_first_of("<>\"'"), std::string::npos) << b;
    EXPECT_EQ(Json(byte).find_first_of("<>'&"), std::string::npos) << b;
    // A quote only escaped, so that it cannot end the string.
    EXPECT_EQ(Json(byte).find('"'), b == '"' ? 1 : std::string::npos) << b;
    // Each byte is one character, in valid UTF-8, when it is not escaped.
    if (std::string("&<>\"'\\").find(byte) == std::string::npos) {
      EXPECT_EQ(Html(byte), base::Cp437ToUtf8(b == 0 ? " " : byte));
      EXPECT_EQ(json::parse("\"" + Json(byte) + "\"").get<std::string>(),
                Html(byte));
    }
  }
}

TEST(WebText, StyleSheetCannotEndItsElement) {
  struct Case {
    std::string css, out;
  };
  const Case cases[] = {
      {".f1{color:red}\r\n.b0{}", ".f1{color:red}\n.b0{}"},
      {"a::after{content:\"</style><script>\"}",
       "a::after{content:\"\\3C /style>\\3C script>\"}"},
      {std::string("\x00\x1B\x7Fx\ty\x0C", 6), "x\ty"},
      {"pre{font-family:\"Fira Mono\"}", "pre{font-family:\"Fira Mono\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(StyleSheetText(c.css), c.out);
}

TEST(ColourTracker, ResolvesBytesAsTheBulletinDoes) {
  struct Case {
    unsigned char byte;
    Colour current, expected;
  };
  const Case cases[] = {
      {0x4E, {7, 0}, {14, 4}}, {0x07, {15, 3}, {7, 0}},
      {0xFF, {3, 5}, {3, 5}},  {0x8F, {1, 1}, {15, 0}},  // blink bit dropped
      {0xFC, {1, 1}, {12, 7}}, {0x00, {9, 2}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourTracker::Resolve(c.byte, c.current), c.expected)
        << int{c.byte};
}

TEST(ColourTracker, MergesRunsAndKeepsTheColourAcrossRows) {
  ColourTracker tracker;
  ColourRuns first;
  tracker.Add("abcd", "\x1C\xFF\x0A", first);  // "d" has no colour byte
  EXPECT_EQ(first, (ColourRuns{{{12, 1}, "ab"}, {{10, 0}, "cd"}}));
  ColourRuns second;
  tracker.Add("ef", "", second);
  tracker.Add("gh", "\xFF\x0A", second);  // same colour: one run
  tracker.Add("", "\x4F", second);        // nothing shown, nothing changed
  EXPECT_EQ(second, (ColourRuns{{{10, 0}, "efgh"}}));
  EXPECT_EQ(tracker.current(), (Colour{10, 0}));
}

// Rows of random colour bytes, half of them keep-colour, give every
// character the colour the ANSI bulletin gives it.
TEST(ColourTracker, AgreesWithTheAnsiBulletin) {
  std::uint32_t seed = 12345;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % bound;
  };
  // Both start as after a reset: light grey on black.
  ScreenWriter ansi(true);
  ColourTracker tracker;
  std::vector<Colour> expected;
  for (int row = 0; row < 200; ++row) {
    std::string text(next(12), 'x'), colours;
    for (std::size_t i = 0; i < text.size() + next(3); ++i)
      colours += next(2) ? '\xFF' : static_cast<char>(next(255));
    ansi.ColouredLine(text, colours);
    ColourRuns runs;
    tracker.Add(text, colours, runs);
    for (const ColourRun& run : runs)
      expected.insert(expected.end(), run.text.size(), run.colour);
  }
  std::vector<Colour> shown;
  for (const auto& row : testing::AnsiRows(ansi.bytes()))
    for (const testing::AnsiCell& cell : row)
      shown.push_back({cell.fore, cell.back});
  EXPECT_EQ(shown, expected);
}

TEST(WebPage, OneElementPerRunOfOneColour) {
  WebPageWriter page("T", "");
  page.BeginBlock("post");
  page.Row({{{15, 0}, "  "}, {{15, 0}, "ab"}});
  page.Row({{{15, 0}, "  "}, {{1, 2}, "<"}, {{1, 2}, "\xDB"}});
  page.EndBlock();
  page.BeginBlock("post");
  page.Row({{{1, 2}, "c"}});
  page.EndBlock();
  page.Finish();
  EXPECT_NE(page.bytes().find("<div class=\"wall\">\n"
                              "<pre class=\"post\"><span class=\"f15 b0\">  "
                              "ab\n  </span><span class=\"f1 b2\">&lt;█"
                              "</span></pre>\n"
                              "<pre class=\"post\"><span class=\"f1 b2\">c"
                              "</span></pre>\n</div>\n</body>\n</html>\n"),
            std::string::npos)
      << page.bytes();
}

TEST(WebPage, HeadHasTheTitlePaletteAndStyleSheet) {
  WebPageWriter page("Q&A <b>\x01", ".f1{color:red}");
  page.Finish();
  const std::string& html = page.bytes();
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src "
                      "'unsafe-inline'\""),
            std::string::npos);
  EXPECT_NE(html.find("<title>Q&amp;A &lt;b&gt;☺</title>"), std::string::npos);
  for (const char* rule :
       {".f0{color:#000000}", ".f6{color:#AA5500}", ".f8{color:#555555}",
        ".f15{color:#FFFFFF}", ".b0{background-color:#000000}",
        ".b7{background-color:#AAAAAA}"})
    EXPECT_NE(html.find(rule), std::string::npos) << rule;
  EXPECT_EQ(html.find(".b8"), std::string::npos);
  // The sysop's rules come behind the palette, so that they win.
  EXPECT_LT(html.find(".b7{"), html.find(".f1{color:red}"));
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(WebPage, SinkGetsTheSameBytesInPieces) {
  std::string pieces;
  int calls = 0;
  WebPageWriter sunk("T", "", [&](std::string_view b) {
    pieces += b;
    ++calls;
  });
  WebPageWriter whole("T", "");
  for (WebPageWriter* page : {&sunk, &whole}) {
    page->BeginBlock("post");
    for (int i = 0; i < 3000; ++i)
      page->Row({{{i % 16, i % 8}, std::string(40, 'x')}});
    page->EndBlock();
    page->Finish();
  }
  EXPECT_EQ(pieces, whole.bytes());
  EXPECT_GT(calls, 2);
  EXPECT_TRUE(sunk.bytes().empty());
}

TEST(JsonFeed, Document) {
  store::BbsSignature own;
  own.bbsName = "Q&A \"BBS\"";
  own.address = {1, 2, 3};
  FeedWriter feed("Murivane V9.8.7", own);
  feed.BeginPost({"Ann", false, "Elsewhere", store::NetAddress{2, 5, 7},
                  store::StoredDate{1996, 2, 1}});
  feed.Line({{{14, 4}, "Hi"}});
  feed.Line({});
  feed.Footer({{{15, 0}, "\xC4\xAF "}, {{12, 1}, "Ann"}});
  // A wall that shows no dates: the field is there, null.
  feed.BeginPost({"Anonymous", true, std::nullopt, std::nullopt, std::nullopt});
  feed.Footer({{{15, 0}, "\\"}});
  feed.Finish();
  EXPECT_EQ(feed.bytes(),
            "{\"title\":\"Murivane V9.8.7\",\n"
            "\"bbs\":{\"name\":\"Q\\u0026A \\\"BBS\\\"\",\"address\":"
            "\"1:2/3\"},\n"
            "\"posts\":[\n"
            "{\"author\":\"Ann\",\"anonymous\":false,\"bbs\":\"Elsewhere\","
            "\"origin\":\"2:5/7\",\"date\":\"1996-02-01\",\n"
            " \"lines\":[\n"
            "  [{\"text\":\"Hi\",\"fore\":14,\"back\":4}],\n"
            "  []],\n"
            " \"footer\":[{\"text\":\"─» \",\"fore\":15,\"back\":0},"
            "{\"text\":\"Ann\",\"fore\":12,\"back\":1}]},\n"
            "{\"author\":\"Anonymous\",\"anonymous\":true,\"bbs\":null,"
            "\"origin\":null,\"date\":null,\n"
            " \"lines\":[],\n"
            " \"footer\":[{\"text\":\"\\\\\",\"fore\":15,\"back\":0}]}]}\n");
  json doc = json::parse(feed.bytes());
  EXPECT_EQ(doc["bbs"]["name"], "Q&A \"BBS\"");
  EXPECT_EQ(doc["posts"][1]["footer"][0]["text"], "\\");
}

// What the feed tells of a post is what the exported footer row shows of
// it: where it came from only while echo is on, and never for a post
// written here; its date only while the wall shows dates.
TEST(JsonFeed, FactsOfAPostFollowTheWallsSettings) {
  store::UserRecord ann;
  ann.name = "Ann Real";
  ann.signature = "Annie";
  store::UserList users = {ann};
  store::PostList posts;
  store::SignatureList sigs = {{{}, {2, 5, 7}, "Elsewhere", ""}};
  const store::NetAddress here{1, 2, 3}, none{-1, -1, -1};
  struct Case {
    std::uint8_t echo, dates;
    store::NetAddress own;
    std::int16_t author;
    std::uint8_t anonymous;
    store::NetAddress origin;
    std::string name;
    std::optional<std::string> bbs;
    std::optional<std::string> origin_text;
  };
  const Case cases[] = {
      {1, 1, here, 1, 0, none, "Annie", "Home", std::nullopt},
      {1, 1, here, 1, 0, here, "Annie", "Home", std::nullopt},
      {1, 1, here, 1, 0, {2, 5, 7}, "Annie", "Elsewhere", "2:5/7"},
      {1, 1, here, 1, 0, {3, 9, 9}, "Annie", std::nullopt, "3:9/9"},
      {1, 1, here, 1, 1, {2, 5, 7}, "Anonymous", "Elsewhere", "2:5/7"},
      {1, 1, here, 7, 0, none, "Unknown", "Home", std::nullopt},
      {1, 1, here, 0, 0, none, "Unknown", "Home", std::nullopt},
      // This BBS without an address tells no post's origin.
      {1, 1, none, 1, 0, {2, 5, 7}, "Annie", std::nullopt, std::nullopt},
      {1, 1, none, 1, 0, none, "Annie", "Home", std::nullopt},
      // Echo off: no post tells where it was written.
      {0, 1, here, 1, 0, {2, 5, 7}, "Annie", std::nullopt, std::nullopt},
      {0, 1, here, 1, 0, none, "Annie", std::nullopt, std::nullopt},
      {0, 0, here, 1, 1, {3, 9, 9}, "Anonymous", std::nullopt, std::nullopt},
      {1, 0, here, 1, 0, {2, 5, 7}, "Annie", "Elsewhere", "2:5/7"},
  };
  for (const Case& c : cases) {
    store::SystemSettings settings;
    settings.echoOn = c.echo;
    settings.showDates = c.dates;
    settings.ownSignature.bbsName = "Home";
    settings.ownSignature.address = c.own;
    wall::WallLists lists{settings, users, posts, sigs};
    store::PostHeader post;
    post.author = c.author;
    post.anonymous = c.anonymous;
    post.origin = c.origin;
    post.date = {2024, 5, 1};
    SCOPED_TRACE(::testing::Message()
                 << "echo " << int{c.echo} << " dates " << int{c.dates}
                 << " own zone " << c.own.zone << " origin "
                 << wall::AddressText(c.origin));
    PostFacts facts = FactsOf(post, lists);
    EXPECT_EQ(facts.author, c.name);
    EXPECT_EQ(facts.anonymous, c.anonymous != 0);
    EXPECT_EQ(facts.bbs, c.bbs);
    EXPECT_EQ(facts.origin ? std::optional(wall::AddressText(*facts.origin))
                           : std::nullopt,
              c.origin_text);
    EXPECT_EQ(facts.date,
              c.dates == 1 ? std::optional(post.date) : std::nullopt);
  }
}

class WebExportTest : public store::WallFixture {
 protected:
  int Run(std::vector<std::string> args) {
    std::string console;
    return RunExporter(
        args, dir, [](unsigned) { return 0u; }, console);
  }
  std::string File(const std::string& name) {
    auto bytes = testing::ReadBytes(tmp / name);
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The feed's lines, character by character, against both bulletins: the
// text bulletin's characters and the ANSI bulletin's colours.
TEST_F(WebExportTest, FeedHoldsTheBulletinsPostsAndColours) {
  store::UserRecord ann = User("Ann", today());
  ann.signature = "A<n>";
  ann.signatureColours = "\x1C\xFF\xFF\x8A";
  store::SystemSettings settings = store::NewSettings(today());
  settings.showDates = 1;
  settings.echoOn = 1;
  settings.ownSignature.address = {1, 2, 3};
  settings.ownSignature.bbsName = "Home";
  WriteWall({ann}, {{1, 2, today()}, {1, 1, today()}, {1, 3, today()}},
            settings);
  Write<store::PostLine>(store::names::kMsgTxt,
                         {{"\xDB\xDB red and blue", "\x4C\xFF\x19"},
                          {"keeps the colour", "\xFF"},
                          {"\x01 & \"q\"", ""},
                          {"", ""},
                          {"bright \xB0\xB1", "\xF0\xFF\xFF\x8E"},
                          {"x", "\xFF"}});
  auto headers = Read<store::PostHeader>(store::names::kMsgs);
  headers[1].anonymous = 1;
  headers[2].origin = {2, 250, 17};
  Write(store::names::kMsgs, headers);
  ASSERT_EQ(Run({"-L3", "-JFeed.Json"}), 0);

  json feed = json::parse(File("Feed.Json"));
  EXPECT_EQ(feed["title"], "Murivane V" + std::string(base::ReleaseVersion()));
  EXPECT_EQ(feed["bbs"], (json{{"name", "Home"}, {"address", "1:2/3"}}));
  ASSERT_EQ(feed["posts"].size(), 3u);
  EXPECT_EQ(feed["posts"][0]["author"], "A<n>");
  EXPECT_EQ(feed["posts"][1]["author"], "Anonymous");
  EXPECT_EQ(feed["posts"][2]["origin"], "2:250/17");
  EXPECT_EQ(feed["posts"][2]["bbs"], nullptr);
  EXPECT_EQ(feed["posts"][0]["date"], "2026-12-15");

  std::vector<testing::AnsiRow> ansi = testing::AnsiRows(File("MURIV.ANS"));
  std::string text = File("MURIV.ASC");
  std::size_t at = text.find("\r\n", text.find("\r\n") + 2) + 2;
  std::size_t row = 2;  // behind the title and the bar row
  for (const json& post : feed["posts"]) {
    std::vector<json> rows(post["lines"].begin(), post["lines"].end());
    rows.push_back(post["footer"]);
    for (std::size_t r = 0; r < rows.size(); ++r, ++row) {
      bool footer = r + 1 == rows.size();
      std::size_t indent = footer ? 0 : 2;
      std::size_t end = text.find("\r\n", at);
      std::string expected = text.substr(at + indent, end - at - indent);
      at = end + 2;
      std::string shown;
      std::vector<Colour> colours;
      for (const json& run : rows[r]) {
        std::string t = run["text"];
        shown += t;
        colours.insert(colours.end(), Utf8Chars(t).size(),
                       Colour{run["fore"], run["back"]});
      }
      EXPECT_EQ(shown, base::Cp437ToUtf8(expected)) << "row " << row;
      ASSERT_EQ(ansi.at(row).size(), colours.size() + indent) << "row " << row;
      for (std::size_t i = 0; i < colours.size(); ++i) {
        const testing::AnsiCell& cell = ansi[row][i + indent];
        EXPECT_EQ(colours[i], (Colour{cell.fore, cell.back}))
            << "row " << row << " column " << i;
      }
    }
  }
  EXPECT_EQ(at, text.size());
}

TEST_F(WebExportTest, PageAndFeedKeepTheirNamesAndAppearWhole) {
  WriteWall({User("Ann", today())}, {{1, 2, today()}, {1, 1, today()}},
            store::NewSettings(today()));
  testing::WriteText(tmp / "My.css", "pre{color:red}</style>");
  testing::WriteText(tmp / "wall.html", "old");
  ASSERT_EQ(Run({"-Wwall.html", "-jWall.JSON", "-SMy.css"}), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         "Inuse.Dat", "MURIV.ANS", "MURIV.ASC", "MsgTxt.Dat",
                         "Msgs.Dat", "My.css", "SysInfo.Dat", "Users.Dat",
                         "Wall.JSON", "Wall.Lck", "wall.html"}));
  std::string html = File("wall.html");
  EXPECT_NE(html.find("<style>\npre{color:red}\\3C /style>\n</style>"),
            std::string::npos);
  std::size_t posts = 0;
  for (std::size_t at = html.find("<pre class=\"post\">");
       at != std::string::npos; at = html.find("<pre class=\"post\">", at + 1))
    ++posts;
  EXPECT_EQ(posts, 2u);
  EXPECT_EQ(json::parse(File("Wall.JSON"))["posts"].size(), 2u);

  // Without -S, or with a style sheet that is not there, only the palette.
  ASSERT_EQ(Run({"-Wwall.html", "-Smissing.css"}), 0);
  EXPECT_EQ(File("wall.html").find("pre{color:red}"), std::string::npos);
  EXPECT_EQ(Names().size(), 11u);  // nothing new, no temporary file left
}

TEST_F(WebExportTest, EmptyWall) {
  Write<store::SystemSettings>(store::names::kSysInfo,
                               {store::NewSettings(today())});
  ASSERT_EQ(Run({"-Wwall.html", "-Jwall.json"}), 0);
  EXPECT_NE(File("wall.html")
                .find("<pre class=\"empty\"><span class=\"f15 b0\">  "
                      "</span><span class=\"f14 b0\">Hey man, where&#39;s the "
                      "Grafitti?\n</span><span class=\"f15 b0\">─"),
            std::string::npos);
  EXPECT_EQ(json::parse(File("wall.json"))["posts"], json::array());
}

// With the wall's "show dates" and echo off, on or mixed, the page and the
// feed show of each post what the bulletins show: the page has the same
// footer rows, the feed a date, an origin and a BBS only where the
// bulletins have them. A post written here has no origin in any of them.
TEST_F(WebExportTest, PageAndFeedShowWhatTheBulletinsShow) {
  const store::StoredDate day{1996, 2, 1};
  for (int echo : {0, 1}) {
    for (int dates : {0, 1}) {
      SCOPED_TRACE(::testing::Message()
                   << "echo " << echo << " dates " << dates);
      store::SystemSettings settings = store::NewSettings(today());
      settings.echoOn = static_cast<std::uint8_t>(echo);
      settings.showDates = static_cast<std::uint8_t>(dates);
      settings.ownSignature.address = {1, 2, 3};
      settings.ownSignature.bbsName = "Home";
      WriteWall({User("Ann", today())},
                {{1, 1, day}, {1, 1, day}, {1, 1, day}, {1, 1, day}}, settings);
      auto headers = Read<store::PostHeader>(store::names::kMsgs);
      headers[0].origin = {-1, -1, -1};  // written here
      headers[1].origin = {1, 2, 3};     // written here, under its address
      headers[2].origin = {2, 5, 7};     // from a BBS Sig.Dat names
      headers[3].origin = {3, 9, 9};     // from one it does not
      Write(store::names::kMsgs, headers);
      Write<store::BbsSignature>(store::names::kSig,
                                 {{{}, {2, 5, 7}, "Elsewhere", "\x0B"}});
      ASSERT_EQ(Run({"-Wwall.html", "-Jwall.json"}), 0);

      const std::string text = File("MURIV.ASC"), html = File("wall.html");
      const std::size_t count = echo == 1 ? 2 : 0;
      for (const std::string* out : {&text, &html}) {
        std::size_t origins = 0;
        for (std::size_t at = out->find(" @ "); at != std::string::npos;
             at = out->find(" @ ", at + 1))
          ++origins;
        EXPECT_EQ(origins, count);
        EXPECT_EQ(out->find("2/1/96") != std::string::npos, dates == 1);
      }
      EXPECT_EQ(html.find("Elsewhere") != std::string::npos, echo == 1);
      EXPECT_EQ(html.find("3:9/9") != std::string::npos, echo == 1);

      json feed = json::parse(File("wall.json"));
      ASSERT_EQ(feed["posts"].size(), 4u);
      const json bbs[] = {"Home", "Home", "Elsewhere", nullptr};
      const json origin[] = {nullptr, nullptr, "2:5/7", "3:9/9"};
      for (std::size_t i = 0; i < 4; ++i) {
        const json& post = feed["posts"][i];
        // Every field is there, whatever the settings.
        for (const char* field : {"author", "anonymous", "bbs", "origin",
                                  "date", "lines", "footer"})
          EXPECT_TRUE(post.contains(field)) << i << " " << field;
        EXPECT_EQ(post["date"], dates == 1 ? json("1996-02-01") : json()) << i;
        EXPECT_EQ(post["origin"], echo == 1 ? origin[i] : json()) << i;
        EXPECT_EQ(post["bbs"], echo == 1 ? bbs[i] : json()) << i;
      }
    }
  }
}

TEST_F(WebExportTest, AnOutputThatCannotBeWrittenIsARunTimeError) {
  WriteWall({User("Ann", today())}, {{1, 1, today()}},
            store::NewSettings(today()));
  EXPECT_NE(Run({"-Wno/such/dir/wall.html"}), 0);
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
  // The bulletins begun before are not left half-written either.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Inuse.Dat", "MsgTxt.Dat", "Msgs.Dat",
                                      "SysInfo.Dat", "Users.Dat", "Wall.Lck"}));
}

}  // namespace
}  // namespace murivane::exporter
