#include "testing/tmux_screen.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace murivane::testing {
namespace {

std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0)
      out.append(buffer.data(), n);
    ::pclose(p);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

TmuxScreen::TmuxScreen(const std::string& command)
    : tmux_("tmux -f /dev/null -S " + (dir_ / "tmux").string() + " ") {
  Run(tmux_ + "new-session -d -x 80 -y 25 '" + command + "'");
}

TmuxScreen::~TmuxScreen() { Run(tmux_ + "kill-server 2>/dev/null"); }

std::vector<std::string> TmuxScreen::Screen() {
  return Lines(Run(tmux_ + "capture-pane -p"));
}

std::string TmuxScreen::ColouredScreen() {
  return Run(tmux_ + "capture-pane -p -e");
}

void TmuxScreen::Keys(const std::string& keys) {
  Run(tmux_ + "send-keys " + keys);
}

bool TmuxScreen::WaitFor(const std::string& text) {
  for (int i = 0; i < 250; ++i) {
    for (const std::string& line : Screen())
      if (line.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string TmuxScreen::Device() {
  std::vector<std::string> lines =
      Lines(Run(tmux_ + "display-message -p '#{pane_tty}'"));
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace murivane::testing
