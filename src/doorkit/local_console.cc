#include "doorkit/local_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/cp437.h"
#include "base/file.h"
#include "doorkit/local_keys.h"

// curses defines macros named like common functions; it is included last
// and only here.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace murivane::doorkit {
namespace {

// The PC colour order (black, blue, green, cyan, red, magenta, brown, grey)
// in the terminal's numbering.
constexpr std::array<short, 8> kTerminalColour{
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Waits for the rest of a key sequence no longer than the caller's key
// decoder does.
constexpr int kEscapeWaitMs = 150;

// The terminal library installs handlers for these when it starts; the
// door handles them itself, so whatever was there before is put back.
constexpr std::array<int, 4> kSignalsToKeep{SIGINT, SIGQUIT, SIGTERM, SIGTSTP};

// Makes the locale's character set UTF-8 while the console is open, so that
// the CP437 glyphs reach the terminal; the old setting is put back.
class Utf8Locale {
 public:
  Utf8Locale() {
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    saved_ = now ? now : "C";
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "") ||
        std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  std::string saved_;
};

// Colour pairs are numbered so that pair 0, the terminal's default pair,
// is light grey on black, the PC's own default.
short PairOf(int fore, int back, int foreColours) {
  return static_cast<short>((back * foreColours + fore) ^ 7);
}

}  // namespace

struct LocalConsole::Terminal {
  base::File device;
  Utf8Locale locale;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  SCREEN* screen = nullptr;
  int colours = 0;  // 16, 8 or 0

  ~Terminal() {
    EndScreen();
    if (in) std::fclose(in);
    if (out) std::fclose(out);
  }

  // The terminal as it was before the console (its own screen back, where
  // the terminal keeps one apart for full-screen programs).
  void EndScreen() {
    if (!screen) return;
    set_term(screen);
    endwin();
    delscreen(screen);
    screen = nullptr;
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    colours = COLORS >= 16 && COLOR_PAIRS >= 128 ? 16 : 8;
    if (COLOR_PAIRS < 64) {
      colours = 0;
      return;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int back = 0; back < 8; ++back)
      for (int fore = 0; fore < colours; ++fore) {
        short pair = PairOf(fore, back, colours);
        if (pair == 0) continue;
        short f = kTerminalColour[static_cast<std::size_t>(fore & 7)];
        if (fore >= 8) f = static_cast<short>(f + 8);
        init_pair(pair, f, kTerminalColour[static_cast<std::size_t>(back)]);
      }
  }

  // The terminal's form of one cell.
  cchar_t CellOf(const Cell& cell) const {
    int fore = cell.attr & 0x0F;
    int back = (cell.attr >> 4) & 7;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (colours == 16) {
      pair = PairOf(fore, back, 16);
    } else {
      if (fore >= 8) attrs |= A_BOLD;
      if (colours == 8) pair = PairOf(fore & 7, back, 8);
    }
    std::array<wchar_t, 2> text{
        cell.ch == 0 ? L' '
                     : static_cast<wchar_t>(base::Cp437ToUnicode(cell.ch)),
        L'\0'};
    cchar_t c{};
    setcchar(&c, text.data(), attrs, pair, nullptr);
    return c;
  }
};

LocalConsole::LocalConsole(std::unique_ptr<Terminal> terminal)
    : t_(std::move(terminal)) {}

LocalConsole::~LocalConsole() = default;

int LocalConsole::fd() const { return fileno(t_->in); }

int LocalConsole::colours() const { return t_->colours; }

void LocalConsole::ReadTerminalKeys() {
  if (!t_->screen) return;
  set_term(t_->screen);
  for (;;) {
    wint_t value = 0;
    int kind = wget_wch(stdscr, &value);
    if (kind == ERR) return;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) {
      painted_ = false;  // everything is drawn again
      continue;
    }
    for (char b : PcKeyBytes(kind == KEY_CODE_YES, value))
      keys_.push_back(static_cast<std::uint8_t>(b));
  }
}

bool LocalConsole::KeyPressed() {
  if (keys_.empty()) ReadTerminalKeys();
  return !keys_.empty();
}

std::uint8_t LocalConsole::ReadKey() {
  if (keys_.empty()) ReadTerminalKeys();
  if (keys_.empty()) return 0;
  std::uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

bool LocalConsole::Gone() {
  if (gone_) return true;
  // A terminal that was hung up (its window closed, its pseudo-terminal's
  // other end gone) reports a hang-up for ever; the terminal library only
  // sees no key.
  pollfd p{fileno(t_->in), POLLIN, 0};
  gone_ = ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  return gone_;
}

void LocalConsole::Paint(const CellScreen& screen) {
  if (!t_->screen) return;
  if (painted_ && paintedVersion_ == screen.version() &&
      paintedX_ == screen.cursorX() && paintedY_ == screen.cursorY())
    return;
  set_term(t_->screen);
  int rows = std::min(LINES, kScreenRows);
  int columns = std::min(COLS, kScreenColumns);
  for (int y = 1; y <= rows; ++y)
    for (int x = 1; x <= columns; ++x) {
      cchar_t c = t_->CellOf(screen.At(x, y));
      // The bottom-right cell cannot take the cursor past it; the
      // character is drawn all the same.
      mvwadd_wch(stdscr, y - 1, x - 1, &c);
    }
  wmove(stdscr, std::min(screen.cursorY(), rows) - 1,
        std::min(screen.cursorX(), columns) - 1);
  if (!painted_) clearok(stdscr, TRUE);
  wrefresh(stdscr);
  painted_ = true;
  paintedVersion_ = screen.version();
  paintedX_ = screen.cursorX();
  paintedY_ = screen.cursorY();
}

void LocalConsole::Beep() {
  if (!t_->screen) return;
  set_term(t_->screen);
  beep();
}

void LocalConsole::Close(const std::vector<std::string>& lines) {
  t_->EndScreen();
  if (gone_) return;
  // Written on the terminal's own screen, so they stay when the door has
  // gone.
  for (const std::string& line : lines)
    std::fprintf(t_->out, "%s\r\n", base::Cp437ToUtf8(line).c_str());
  std::fflush(t_->out);
}

std::unique_ptr<LocalConsole> OpenLocalConsole(const std::string& ttyPath) {
  const char* path = ttyPath.empty() ? "/dev/tty" : ttyPath.c_str();
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto t = std::make_unique<LocalConsole::Terminal>();
  t->device = base::File(fd);
  if (!::isatty(fd)) return nullptr;
  int inFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (inFd >= 0) t->in = ::fdopen(inFd, "r");
  int outFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (outFd >= 0) t->out = ::fdopen(outFd, "w");
  if (!t->in || !t->out) {
    if (!t->in && inFd >= 0) ::close(inFd);
    if (!t->out && outFd >= 0) ::close(outFd);
    return nullptr;
  }

  std::array<struct sigaction, kSignalsToKeep.size()> saved{};
  for (std::size_t i = 0; i < kSignalsToKeep.size(); ++i)
    ::sigaction(kSignalsToKeep[i], nullptr, &saved[i]);
  const char* type = std::getenv("TERM");
  t->screen = newterm(type && *type ? type : "xterm", t->out, t->in);
  for (std::size_t i = 0; i < kSignalsToKeep.size(); ++i)
    ::sigaction(kSignalsToKeep[i], &saved[i], nullptr);
  if (!t->screen) return nullptr;

  set_term(t->screen);
  // Raw: Ctrl-S, Ctrl-Q, Ctrl-C and Ctrl-Z are editing keys, not signals.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeWaitMs);
  for (const ExtraKeySequence& k : ExtraKeySequences())
    define_key(std::string(k.sequence).c_str(), k.keyCode);
  curs_set(1);
  t->SetUpColours();
  return std::unique_ptr<LocalConsole>(new LocalConsole(std::move(t)));
}

bool RunsInTerminal() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace murivane::doorkit
