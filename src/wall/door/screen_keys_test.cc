// Every screen of the door against every form in which today's terminals
// and the sysop's keyboard send their keys. Each key is typed into a whole
// call of the door at the screen, and the call is played again with, in
// its place, the screen's own keys for what the key does there: the two
// calls must send the same, show the same and leave the same files. A key
// a screen has no use for is refused whole: the call goes on as if it had
// not been typed, with one beep more. Backspace in every form (BS, DEL,
// telnet's Erase Character) is BS on every screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/scan_codes.h"
#include "doorkit/testing/test_caller.h"
#include "store/file_names.h"
#include "store/records.h"
#include "store/testing/record_files.h"
#include "testing/temp_dir.h"
#include "wall/door/door.h"
#include "wall/testing/door_directory.h"

namespace murivane::wall {
namespace {

namespace scan = doorkit::scan;
using doorkit::testing::CallerOptions;
using doorkit::testing::CallKind;
using doorkit::testing::TestCaller;

const store::StoredDate kCallDay{2024, 5, 1};
constexpr char kEsc[] = "\x1b";
constexpr char kCtrlZ[] = "\x1a";

std::string Ctrl(char letter) {
  return std::string(1, static_cast<char>(letter - '@'));
}

// How keys reach the door.
enum class Way { kSocket, kTelnet, kUtf8, kLocal };

std::string WayName(Way way) {
  switch (way) {
    case Way::kSocket:
      return "socket";
    case Way::kTelnet:
      return "telnet";
    case Way::kUtf8:
      return "utf-8";
    case Way::kLocal:
      return "local keyboard";
  }
  return "";
}

// One key as it is sent. `scan` is the extended key the door reads; none
// for the forms of Backspace.
struct KeyForm {
  std::string name;
  Way way;
  std::string bytes;
  std::optional<std::uint8_t> scan;
  bool split = false;  // each byte 50 ms after the one before
};

std::vector<KeyForm> KeyForms() {
  std::vector<KeyForm> forms = {
      {"ESC [ A", Way::kSocket, "\x1b[A", scan::kUp},
      {"ESC O A", Way::kSocket, "\x1bOA", scan::kUp, true},
      {"ESC [ B", Way::kSocket, "\x1b[B", scan::kDown, true},
      {"ESC O B", Way::kSocket, "\x1bOB", scan::kDown},
      {"ESC [ D", Way::kSocket, "\x1b[D", scan::kLeft},
      {"ESC O C", Way::kSocket, "\x1bOC", scan::kRight, true},
      {"ESC [ 1 ~", Way::kSocket, "\x1b[1~", scan::kHome},
      {"ESC [ H", Way::kSocket, "\x1b[H", scan::kHome, true},
      {"ESC [ 4 ~", Way::kSocket, "\x1b[4~", scan::kEnd, true},
      {"ESC [ F", Way::kSocket, "\x1b[F", scan::kEnd},
      {"ESC [ 2 ~", Way::kSocket, "\x1b[2~", scan::kIns},
      {"ESC [ 3 ~", Way::kSocket, "\x1b[3~", scan::kDel, true},
      {"ESC [ 5 ~", Way::kSocket, "\x1b[5~", scan::kPgUp},
      {"ESC [ 6 ~", Way::kSocket, "\x1b[6~", scan::kPgDn, true},
      {"ESC [ 1;5 C", Way::kSocket, "\x1b[1;5C", scan::kCtrlRight},
      {"ESC [ 1;5 D", Way::kSocket, "\x1b[1;5D", scan::kCtrlLeft, true},
      {"ESC [ 1;5 H", Way::kSocket, "\x1b[1;5H", scan::kCtrlHome},
      {"ESC [ 6;5 ~", Way::kSocket, "\x1b[6;5~", scan::kCtrlPgDn},
      {"ESC [ 1;2 B", Way::kSocket, "\x1b[1;2B", scan::kDown, true},
      {"ESC O P", Way::kSocket, "\x1bOP", scan::kF1},
      {"ESC [ 24 ~", Way::kSocket, "\x1b[24~", scan::kUnknown},
      {"ESC [ B", Way::kTelnet, "\x1b[B", scan::kDown},
      {"ESC [ 3 ~", Way::kUtf8, "\x1b[3~", scan::kDel, true},
      {"DEL", Way::kSocket, "\x7f", std::nullopt},
      {"DEL", Way::kTelnet, "\x7f", std::nullopt},
      {"IAC EC", Way::kTelnet, "\xff\xf7", std::nullopt},
      {"DEL", Way::kUtf8, "\x7f", std::nullopt},
  };
  // The sysop's own keyboard gives the PC's keys.
  for (std::uint8_t code :
       {scan::kUp,       scan::kDown,    scan::kLeft,     scan::kRight,
        scan::kHome,     scan::kEnd,     scan::kIns,      scan::kDel,
        scan::kPgUp,     scan::kPgDn,    scan::kCtrlLeft, scan::kCtrlRight,
        scan::kCtrlHome, scan::kCtrlEnd, scan::kCtrlPgUp, scan::kCtrlPgDn,
        scan::kF1,       scan::kF8,      scan::kF10,      scan::kShiftTab})
    forms.push_back({"scan " + std::to_string(code), Way::kLocal,
                     std::string{'\0', static_cast<char>(code)}, code});
  return forms;
}

// What a key does on a screen: the same as `keys`. No keys: the key moves
// to where no other key goes in one step from here (another screen of the
// table starts where one does).
struct Use {
  std::vector<std::uint8_t> scans;
  std::optional<std::string> keys;
};

struct Screen {
  std::string name;
  CallKind kind;
  std::vector<std::string> before;  // from the start of the call
  std::vector<std::string> after;   // to its end
  std::string shows;                // on the screen when the key comes
  std::vector<Use> uses;            // every other key is refused
};

// The editors' cursor keys and their control keys.
const std::vector<Use> kEditorUses = {
    {{scan::kUp}, Ctrl('E')},
    {{scan::kDown}, Ctrl('X')},
    {{scan::kLeft}, Ctrl('S')},
    {{scan::kRight}, Ctrl('D')},
    {{scan::kCtrlLeft}, Ctrl('A')},
    {{scan::kCtrlRight}, Ctrl('F')},
    {{scan::kIns}, Ctrl('V')},
    {{scan::kDel}, Ctrl('G')},
    {{scan::kHome}, Ctrl('Q') + Ctrl('Q')},
    {{scan::kEnd}, Ctrl('Q') + Ctrl('Z')},
    {{scan::kPgUp}, Ctrl('R')},
    {{scan::kPgDn}, Ctrl('C')},
    {{scan::kCtrlHome}, Ctrl('Q') + Ctrl('S')},
    {{scan::kCtrlEnd}, Ctrl('Q') + Ctrl('D')},
    {{scan::kCtrlPgUp}, Ctrl('Q') + Ctrl('R')},
    {{scan::kCtrlPgDn}, Ctrl('Q') + Ctrl('C')},
};
const std::vector<Use> kFieldUses = {
    {{scan::kLeft}, Ctrl('S')},
    {{scan::kRight}, Ctrl('D')},
    {{scan::kCtrlLeft}, Ctrl('A')},
    {{scan::kCtrlRight}, Ctrl('F')},
    {{scan::kIns}, Ctrl('V')},
    {{scan::kDel}, Ctrl('G')},
    {{scan::kHome}, Ctrl('Q') + Ctrl('S')},
    {{scan::kEnd}, Ctrl('Q') + Ctrl('D')},
};
// Paging the sysop's lists (Up and Right to the next entry) from their
// first entry and from their second.
const std::vector<Use> kFirstEntryUses = {
    {{scan::kUp, scan::kRight}, "."},
    {{scan::kDown, scan::kLeft}, ","},
    {{scan::kHome}, std::nullopt},
    {{scan::kEnd}, ","},
};
const std::vector<Use> kSecondEntryUses = {
    {{scan::kUp, scan::kRight}, "."},
    {{scan::kDown, scan::kLeft}, ","},
    {{scan::kHome}, ","},
    {{scan::kEnd}, std::nullopt},
};
// The user form's fields, Up and Left to the one before.
const std::vector<Use> kFirstFieldUses = {
    {{scan::kUp, scan::kLeft}, ","},
    {{scan::kDown, scan::kRight}, "."},
    {{scan::kHome}, std::nullopt},
    {{scan::kEnd}, ","},
};
const std::vector<Use> kSecondFieldUses = {
    {{scan::kUp, scan::kLeft}, ","},
    {{scan::kDown, scan::kRight}, "."},
    {{scan::kHome}, ","},
    {{scan::kEnd}, std::nullopt},
};
const std::vector<Use> kAnyKey = {
    {{scan::kUp,       scan::kDown,    scan::kLeft,     scan::kRight,
      scan::kHome,     scan::kEnd,     scan::kIns,      scan::kDel,
      scan::kPgUp,     scan::kPgDn,    scan::kCtrlLeft, scan::kCtrlRight,
      scan::kCtrlHome, scan::kCtrlEnd, scan::kCtrlPgUp, scan::kCtrlPgDn,
      scan::kF1,       scan::kF8,      scan::kF10,      scan::kShiftTab,
      scan::kUnknown},
     "x"},
};

// Keys that reach a screen from the start of a call; the caller is the
// sysop.
const std::vector<std::string> kMenu = {"x", kEsc};
const std::vector<std::string> kSysop = {"x", kEsc, "s"};
const std::vector<std::string> kUsers = {"x", kEsc, "s", "e"};
std::vector<std::string> Then(std::vector<std::string> keys,
                              const std::vector<std::string>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}
const std::vector<std::string> kSaveAndQuit = {kCtrlZ, "n", "\r", "q"};

std::vector<Screen> Screens() {
  const CallKind ansi = CallKind::kAnsi, ascii = CallKind::kAscii;
  return {
      {"opening", ansi, {}, {kEsc, "q"}, "Press Any Key.", kAnyKey},
      {"wall",
       ansi,
       {"x", " "},
       {kEsc, "q"},
       "Press any Key",
       {{{scan::kDown, scan::kPgDn}, "f"}, {{scan::kUp, scan::kPgUp}, "r"}}},
      {"wall ascii",
       ascii,
       {"x", " "},
       {kEsc, "q"},
       "Press any Key",
       {{{scan::kDown, scan::kPgDn}, "f"}, {{scan::kUp, scan::kPgUp}, "r"}}},
      {"main menu", ansi, kMenu, {"n", kEsc, "q"}, "uit Murivane", {}},
      {"main menu ascii", ascii, kMenu, {"n", kEsc, "q"}, "uit Murivane", {}},
      {"post number",
       ansi,
       Then(kMenu, {"r", "7"}),
       {"\r", kEsc, "q"},
       "Message to start from",
       {}},
      {"post number ascii",
       ascii,
       Then(kMenu, {"r", "7"}),
       {"\r", kEsc, "q"},
       "Message to start from",
       {}},
      {"editor", ansi, Then(kMenu, {"w", "abcd"}), Then({"X"}, kSaveAndQuit),
       "Esc = Abort", kEditorUses},
      {"throw away question",
       ansi,
       Then(kMenu, {"w", "ab", kEsc}),
       Then({"n"}, kSaveAndQuit),
       "Throw this away",
       {}},
      {"colour picker",
       ansi,
       Then(kMenu, {"w", "a", "~"}),
       Then({kEsc, "b"}, kSaveAndQuit),
       "Choose a color",
       {}},
      {"background picker",
       ansi,
       Then(kMenu, {"w", "a", "|"}),
       Then({kEsc, "b"}, kSaveAndQuit),
       "Choose a background",
       {}},
      {"character picker",
       ansi,
       Then(kMenu, {"w", "a", "\\"}),
       Then({kEsc, "b"}, kSaveAndQuit),
       "Choose a character",
       {}},
      {"anonymous question",
       ansi,
       Then(kMenu, {"w", "ab", kCtrlZ}),
       {"n", "\r", "q"},
       "Anonymously",
       {}},
      {"line editor",
       ascii,
       Then(kMenu, {"w", "ab"}),
       Then({"c"}, kSaveAndQuit),
       ">> ab",
       {}},
      {"line colour picker",
       ascii,
       Then(kMenu, {"w", "a", "~"}),
       Then({kEsc, "b"}, kSaveAndQuit),
       "Choose a Color",
       {}},
      {"line character picker",
       ascii,
       Then(kMenu, {"w", "a", "\\"}),
       Then({kEsc, "b"}, kSaveAndQuit),
       "Choose a character",
       {}},
      {"preferences", ansi, Then(kMenu, {"u"}), {"q", "q"}, "Choose one", {}},
      {"command key",
       ansi,
       Then(kMenu, {"u", "1"}),
       {"#", "q", "q"},
       "> 1",
       {}},
      {"default colour",
       ansi,
       Then(kMenu, {"u", "4"}),
       {kEsc, "q", "q"},
       "Choose a Default Foreground",
       {}},
      {"signature editor",
       ansi,
       Then(kMenu, {"c", Ctrl('Y'), "abcd"}),
       {"X", kCtrlZ, "\r", "q"},
       ">» abcd",
       kEditorUses},
      {"sysop menu", ansi, kSysop, {"q", "q"}, "Sysop Menu", {}},
      {"sysop number",
       ansi,
       Then(kSysop, {"d", "1"}),
       {"\r", "q", "q"},
       "Users - 10",
       {}},
      {"lines per level",
       ansi,
       Then(kSysop, {"l"}),
       {"q", "q", "q"},
       "per Access Level",
       {}},
      {"wipe question",
       ansi,
       Then(kSysop, {"w"}),
       {"n", "q", "q"},
       "delete EVERYTHING",
       {}},
      {"user list", ansi, kUsers, {kEsc, "q", "q"}, "User #1", kFirstEntryUses},
      {"user list second",
       ansi,
       Then(kUsers, {"."}),
       {kEsc, "q", "q"},
       "User #2",
       kSecondEntryUses},
      {"user form",
       ansi,
       Then(kUsers, {"\r"}),
       {kEsc, kEsc, "q", "q"},
       "User #1",
       kFirstFieldUses},
      {"user form second",
       ansi,
       Then(kUsers, {"\r", "."}),
       {kEsc, kEsc, "q", "q"},
       "User #1",
       kSecondFieldUses},
      {"user name",
       ansi,
       Then(kUsers, {".", "\r", "\r", "Bo"}),
       {"b", "\r", kEsc, kEsc, "q", "q"},
       "Name: Boer 2",
       kFieldUses},
      {"access list",
       ansi,
       Then(kUsers, {".", "\r", "...", "\r"}),
       {"\r", kEsc, kEsc, "q", "q"},
       "Read Only",
       {{{scan::kDown}, "."}, {{scan::kUp}, ","}}},
      {"post list",
       ansi,
       Then(kSysop, {"c"}),
       {kEsc, "q", "q"},
       "Message # 1",
       kFirstEntryUses},
      {"post list second",
       ansi,
       Then(kSysop, {"c", "."}),
       {kEsc, "q", "q"},
       "Message # 2",
       kSecondEntryUses},
      {"post list number",
       ansi,
       Then(kSysop, {"c", "3"}),
       {"\r", kEsc, "q", "q"},
       " : 3",
       kFieldUses},
  };
}

// What a call did: what it sent to the caller (without the beeps), what
// the screen showed before each key, the beeps, the exit code and the
// data files it left.
struct Outcome {
  int exitCode = -1;
  std::string sent;
  std::vector<std::string> screens;
  int beeps = 0;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

class ScreenKeysTest : public ::testing::TestWithParam<Screen> {
 protected:
  // One call: the steps one a second, `key` in the place of the key (split
  // into bytes 50 ms apart when `split`, sent as it is on a telnet line).
  Outcome Call(Way way, const std::string& key, bool split, bool raw) {
    const Screen& screen = GetParam();
    murivane::testing::TempDir dir(murivane::testing::MemoryScratch());
    WriteWallInto(dir.path());
    CallerOptions options;
    options.kind = way == Way::kLocal ? CallKind::kLocal : screen.kind;
    options.telnet = way == Way::kTelnet;
    options.utf8 = way == Way::kUtf8;
    TestCaller caller(options);
    caller.session().callerName = "User 1";
    Outcome out;
    double at = 1;
    auto snapshot = [&] {
      std::string rows;
      for (int row = 1; row <= 25; ++row)
        rows += (way == Way::kLocal ? caller.LocalRow(row) : caller.Row(row)) +
                "\n";
      out.screens.push_back(rows);
    };
    auto send = [&](double when, const std::string& bytes, bool asIs) {
      if (way == Way::kLocal)
        caller.PressAt(when, bytes);
      else if (asIs)
        caller.SendRawAt(when, bytes);
      else
        caller.TypeAt(when, bytes);
    };
    auto step = [&](const std::string& keys, bool isKey) {
      caller.waiter().Schedule(Ms(caller, at - 0.1), snapshot);
      if (isKey && split) {
        for (std::size_t i = 0; i < keys.size(); ++i)
          send(at + 0.05 * static_cast<double>(i), keys.substr(i, 1), raw);
      } else if (!keys.empty()) {
        send(at, keys, isKey && raw);
      }
      at += 1;
    };
    for (const std::string& keys : screen.before) step(keys, false);
    step(key, true);
    for (const std::string& keys : screen.after) step(keys, false);
    Door door(caller.door(), dir.path());
    door.SeedRandom(1);
    out.exitCode = door.Run([] {});
    out.sent = caller.Received();
    std::erase(out.sent, '\a');
    out.beeps = way == Way::kLocal ? caller.view().beeps : caller.bells();
    for (const std::string_view name :
         {store::names::kUsers, store::names::kMsgs, store::names::kMsgTxt,
          store::names::kSysInfo})
      out.files[std::string(name)] =
          murivane::testing::ReadBytes(dir / std::string(name));
    return out;
  }

  // The same call with the screen's own keys; each is played once.
  const Outcome& Equivalent(Way way, const std::string& keys) {
    auto found = equivalents_.find({way, keys});
    if (found == equivalents_.end())
      found = equivalents_
                  .emplace(std::pair(way, keys), Call(way, keys, false, false))
                  .first;
    return found->second;
  }

  static std::int64_t Ms(TestCaller& caller, double secondsFromNow) {
    return doorkit::Millis(caller.clock().Now()) +
           static_cast<std::int64_t>(secondsFromNow * 1000);
  }

  // Two users (the first the sysop) and twelve posts of three lines: five
  // to a page.
  static void WriteWallInto(const std::filesystem::path& dir) {
    std::vector<store::UserRecord> users(2);
    for (std::size_t i = 0; i < users.size(); ++i) {
      users[i].name = "User " + std::to_string(i + 1);
      users[i].signature = users[i].name;
      users[i].signatureColours = "\x0E";
      users[i].lastOn = kCallDay;
      users[i].access = i == 0 ? store::kSysop : store::kNormal;
    }
    std::vector<store::PostHeader> headers;
    std::vector<store::PostLine> lines;
    for (int i = 1; i <= 12; ++i) {
      store::PostHeader h;
      h.author = static_cast<std::int16_t>(i % 2 + 1);
      h.date = kCallDay;
      h.firstLine = static_cast<std::int16_t>(lines.size() + 1);
      for (int n = 1; n <= 3; ++n) {
        std::string text = "p" + std::to_string(i) + " " + std::to_string(n);
        lines.push_back({text, std::string(text.size(), '\x0F')});
      }
      h.lastLine = static_cast<std::int16_t>(lines.size());
      headers.push_back(h);
    }
    store::WriteRecordFile(dir / std::string(store::names::kUsers), users);
    store::WriteRecordFile(dir / std::string(store::names::kMsgs), headers);
    store::WriteRecordFile(dir / std::string(store::names::kMsgTxt), lines);
    store::WriteRecordFile(
        dir / std::string(store::names::kSysInfo),
        std::vector<store::SystemSettings>{store::NewSettings(kCallDay)});
    testing::WriteOpeningScreen(dir);
  }

  std::map<std::pair<Way, std::string>, Outcome> equivalents_;
};

TEST_P(ScreenKeysTest, EveryKeyFormIsOneKeyAndDoesWhatTheScreenSays) {
  const Screen& screen = GetParam();
  for (const KeyForm& form : KeyForms()) {
    if (form.way == Way::kLocal && screen.kind != CallKind::kAnsi) continue;
    // What the key should do here: Backspace is BS; a key the screen has a
    // use for is its keys for the same; any other is refused, one beep.
    std::optional<std::string> keys = "";
    int beeps = 1;
    if (!form.scan) {
      keys = "\b";
      beeps = 0;
    }
    for (const Use& use : screen.uses)
      if (form.scan && std::ranges::count(use.scans, *form.scan) > 0) {
        keys = use.keys;
        beeps = 0;
      }
    if (!keys) continue;
    const Outcome& expected = Equivalent(form.way, *keys);
    const Outcome got =
        Call(form.way, form.bytes, form.split, form.way == Way::kTelnet);
    const std::string what = screen.name + ", " + form.name + " on the " +
                             WayName(form.way) + (form.split ? " (split)" : "");
    ASSERT_EQ(expected.exitCode, 0) << what << ": the script did not end";
    if (!screen.shows.empty()) {
      const std::size_t keyStep = screen.before.size();
      ASSERT_LT(keyStep, expected.screens.size());
      EXPECT_NE(expected.screens[keyStep].find(screen.shows), std::string::npos)
          << what << ": not at the screen\n"
          << expected.screens[keyStep];
    }
    EXPECT_EQ(got.exitCode, expected.exitCode) << what;
    EXPECT_EQ(got.beeps, expected.beeps + beeps) << what;
    EXPECT_EQ(got.sent, expected.sent) << what;
    EXPECT_EQ(got.screens, expected.screens) << what;
    EXPECT_EQ(got.files, expected.files) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenKeysTest,
                         ::testing::ValuesIn(Screens()),
                         [](const ::testing::TestParamInfo<Screen>& param) {
                           std::string name = param.param.name;
                           std::ranges::replace(name, ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace murivane::wall
