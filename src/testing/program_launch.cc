#include "testing/program_launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

extern char** environ;

namespace murivane::testing {
namespace {

namespace fs = std::filesystem;

#ifndef MURIV_BUILD_EMULATOR
#define MURIV_BUILD_EMULATOR ""
#endif

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// execve does not search PATH, and the emulator is usually named bare.
std::string InPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return name;
}

// A word as the shell reads it back: in single quotes unless it is plain.
std::string Quoted(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    plain = plain &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
             (c >= '0' && c <= '9') ||
             std::string_view("_/.:,+-@%=").find(c) != std::string_view::npos);
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The machine an ELF file is built for (its e_machine), or 0 for anything
// else, such as a script.
int MachineOf(const char* path) {
  unsigned char header[20] = {};
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = ::read(fd, header, sizeof header);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof header) || header[0] != 0x7f ||
      header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
    return 0;
  // Every machine the project is built for is little-endian.
  return header[18] | header[19] << 8;
}

// A program built for the machine the test itself runs as (under an
// emulator, /proc/self/exe is the guest's program).
bool BuiltForThisMachine(const std::string& program) {
  int machine = MachineOf(program.c_str());
  return machine != 0 && machine == MachineOf("/proc/self/exe");
}

}  // namespace

std::vector<std::string> EmulatorWords() {
  const char* named = std::getenv("MURIV_TEST_EMULATOR");
  std::vector<std::string> words =
      Words(named != nullptr ? named : MURIV_BUILD_EMULATOR);
  if (!words.empty()) words[0] = InPath(words[0]);
  return words;
}

ProgramLaunch::ProgramLaunch(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::string>& programEnvironment) {
  const std::string file = InPath(program);
  if (BuiltForThisMachine(file)) words_ = EmulatorWords();
  const bool emulated = !words_.empty();
  for (char** e = environ; *e != nullptr; ++e) environment_.emplace_back(*e);
  for (const std::string& setting : programEnvironment) {
    if (emulated) {
      words_.push_back("-E");
      words_.push_back(setting);
    } else {
      // The program's value wins over the test's own.
      const std::string name = setting.substr(0, setting.find('=') + 1);
      std::erase_if(environment_,
                    [&](const std::string& e) { return e.starts_with(name); });
      environment_.push_back(setting);
      shellSettings_.push_back(setting);
    }
  }
  words_.push_back(file);
  words_.insert(words_.end(), args.begin(), args.end());
  for (std::string& w : words_) argv_.push_back(w.data());
  argv_.push_back(nullptr);
  for (std::string& e : environment_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

void ProgramLaunch::Exec() const {
  ::execve(argv_[0], argv_.data(), envp_.data());
  _exit(127);
}

std::string ProgramLaunch::ShellCommand() const {
  std::string line;
  // A setting keeps its name bare, or the shell would take it for a command.
  for (const std::string& setting : shellSettings_) {
    const std::size_t value = setting.find('=') + 1;
    line += setting.substr(0, value) + Quoted(setting.substr(value)) + ' ';
  }
  for (const std::string& w : words_) line += Quoted(w) + ' ';
  line.pop_back();
  return line;
}

}  // namespace murivane::testing
