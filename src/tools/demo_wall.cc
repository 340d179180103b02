#include "demo_wall.h"

#include <fstream>
#include <string>
#include <vector>

#include "store/file_names.h"
#include "store/post_append.h"
#include "store/shared_file.h"
#include "store/transaction.h"
#include "title_screen.h"

namespace murivane::tools {
namespace {

using store::PostLine;

// A colour byte: background * 16 + foreground.
char C(int fore, int back = 0) { return static_cast<char>(back * 16 + fore); }
constexpr char kKeep = '\xFF';

// A line in one colour, or in colours that change every `step` characters.
PostLine Solid(const std::string& text, char colour) {
  return {text, std::string(1, colour) + std::string(text.size() - 1, kKeep)};
}

PostLine Rainbow(const std::string& text, int step) {
  const int colours[] = {12, 14, 10, 11, 9, 13};
  std::string c;
  for (std::size_t i = 0; i < text.size(); ++i)
    c += i % static_cast<std::size_t>(step) == 0
             ? C(colours[i / static_cast<std::size_t>(step) % 6])
             : kKeep;
  return {text, c};
}

store::UserRecord User(const std::string& name, const std::string& sig,
                       const std::string& colours, std::uint8_t access,
                       const store::StoredDate& today) {
  store::UserRecord u;
  u.name = name;
  u.signature = sig;
  u.signatureColours = colours;
  u.access = access;
  u.lastOn = today;
  return u;
}

struct DemoPost {
  int author;
  std::vector<PostLine> lines;
  store::NetAddress origin{-1, 0, 0};
  std::uint8_t anonymous = 0;
};

std::vector<DemoPost> Posts() {
  return {
      {1,
       {Solid("Welcome to the wall! Keep it colourful and keep it clean.",
              C(14)),
        Rainbow("Press W at the menu to write, pick colours with ~ and |.",
                4)}},
      {2,
       {Solid("  \xDC\xDC\xDC   \xDC\xDC\xDC", C(12)),
        Solid(" \xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB   Ann was here",
              C(12)),
        Solid("  \xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDF", C(12)),
        Solid("    \xDF\xDB\xDB\xDB\xDF", C(4))}},
      {3,
       {{"Anyone up for a game of chess tonight?",
         std::string(1, C(15, 1)) + std::string(37, kKeep)}},
       {2, 250, 17}},
      {2,
       {Rainbow("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
                "~~~~~~",
                1),
        Solid("      the modem sings, the screen glows blue", C(11, 1)),
        Rainbow("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
                "~~~~~~",
                1)}},
      {3, {Solid("Who took my chair?!", C(10))}, {-1, 0, 0}, 1},
  };
}

}  // namespace

void WriteDemoWall(const std::filesystem::path& dir, base::Clock& clock) {
  std::filesystem::create_directories(dir);
  store::DataDir data(dir, clock);
  store::StoredDate today = store::Today(clock);

  store::SystemSettings settings = store::NewSettings(today);
  settings.showDates = 1;
  settings.echoOn = 1;
  settings.ownSignature.address = {1, 234, 5};
  settings.ownSignature.bbsName = "Demo Board";
  settings.ownSignature.bbsNameColours =
      std::string(1, C(11)) + std::string(9, kKeep);
  store::ReplaceFile(data, store::kSettings, store::names::kSysInfo,
                     std::vector{settings});

  store::ReplaceFile(
      data, store::kUsers, store::names::kUsers,
      std::vector{
          User("SYSOP", "The Sysop",
               std::string(1, C(15, 4)) + std::string(8, kKeep), store::kSysop,
               today),
          User("ANN SMITH", "Annie", std::string("\x0C\x0E\x0A\x0B\x0D"),
               store::kNormal, today),
          User("BOB JONES", "Bobcat",
               std::string(1, C(10)) + std::string(5, kKeep), store::kNormal,
               today)});
  store::ReplaceFile(data, store::kSignatures, store::names::kSig,
                     std::vector{store::BbsSignature{
                         today,
                         {2, 250, 17},
                         "Far Away BBS",
                         std::string(1, C(13)) + std::string(11, kKeep)}});
  {
    store::Transaction t(data, {.write = store::Bit(store::kPosts)},
                         store::Durability::kLog);
    t.Begin({store::names::kMsgTxt, store::names::kMsgs}, {});
    for (const DemoPost& p : Posts()) {
      store::PostHeader h;
      h.author = static_cast<std::int16_t>(p.author);
      h.anonymous = p.anonymous;
      h.date = today;
      h.origin = p.origin;
      std::tie(h.firstLine, h.lastLine) = store::AppendPostLines(
          t.Append(store::names::kMsgTxt, store::kPostLineSize), p.lines);
      t.Append(store::names::kMsgs, store::kPostHeaderSize).AppendRecord(h);
    }
    t.Commit();
  }
  std::vector<std::uint8_t> title = TitleScreen();
  std::ofstream(dir / "OPENSCR.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(title.data()),
             static_cast<std::streamsize>(title.size()));
}

}  // namespace murivane::tools
