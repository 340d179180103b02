// A program that makes the file calls its command line lists, for the
// power-cut room's own tests: each argument is one step, its words split at
// spaces. Descriptors are kept under names the steps give them; TEXT is
// written as given, or as COUNT copies of a character with `CHAR*COUNT`.
// A step that fails ends the program with 1 and says which.
//
//   open NAME PATH FLAGS     FLAGS: r w b(oth) c(reate) t(runc) a(ppend)
//                            x(cl) d(irectory) s(ync)
//   openat NAME DIR PATH FLAGS  PATH relative to the directory DIR names
//   creat NAME PATH          mkstemp NAME PATTERN
//   write NAME TEXT          pwrite NAME OFFSET TEXT
//   writev NAME TEXT...      pwritev NAME OFFSET TEXT...
//   fsync NAME               fdatasync NAME          syncfs NAME
//   sync                     sync_file_range NAME OFFSET LENGTH
//   ftruncate NAME SIZE      truncate PATH SIZE
//   fallocate NAME OFFSET LENGTH
//   close NAME               dup NAME NEW            dup2 NAME NEW
//   fcntl_dup NAME NEW
//   rename FROM TO           renameat DIR FROM TO    unlink PATH
//   remove PATH              mkdir PATH              rmdir PATH
//   link FROM TO             symlink TARGET PATH
//   copy_file_range FROM TO LENGTH     sendfile TO FROM LENGTH
//   copy FROM TO             std::filesystem::copy_file, overwriting
//   move FROM TO             std::filesystem::rename
//   fopen PATH MODE          mmap NAME LENGTH (shared, writable)
//   say TEXT                 to standard output through std::cout
//   print TEXT               to standard output through printf
//   tell PATH TEXT           appended to PATH with open, write and close
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& word) {
  std::size_t star = word.find('*');
  if (star != 1) return word;
  return std::string(std::stoul(word.substr(2)), word[0]);
}

int Flags(const std::string& letters) {
  int flags = letters.find('b') != std::string::npos   ? O_RDWR
              : letters.find('w') != std::string::npos ? O_WRONLY
                                                       : O_RDONLY;
  const std::map<char, int> more = {{'c', O_CREAT},     {'t', O_TRUNC},
                                    {'a', O_APPEND},    {'x', O_EXCL},
                                    {'d', O_DIRECTORY}, {'s', O_SYNC}};
  for (char c : letters)
    if (more.count(c) != 0) flags |= more.at(c);
  return flags;
}

using Words = std::vector<std::string>;

class Script {
 public:
  Script();

  void Step(const Words& w) {
    auto step = steps_.find(w.at(0));
    if (step == steps_.end()) throw std::runtime_error("no such step");
    step->second(w);
  }

 private:
  void Files();
  void Flushes();
  void Names();
  void Copies();
  void Outside();

  void Gathered(const Words& w, bool positioned) {
    std::vector<std::string> texts;
    for (std::size_t i = positioned ? 3 : 2; i < w.size(); ++i)
      texts.push_back(Text(w[i]));
    std::vector<iovec> pieces;
    std::size_t total = 0;
    for (std::string& t : texts) {
      pieces.push_back({t.data(), t.size()});
      total += t.size();
    }
    int count = static_cast<int>(pieces.size());
    Whole(positioned
              ? ::pwritev(Fd(w.at(1)), pieces.data(), count, Number(w.at(2)))
              : ::writev(Fd(w.at(1)), pieces.data(), count),
          total);
  }

  int Fd(const std::string& name) const {
    auto fd = fds_.find(name);
    if (fd == fds_.end()) throw std::runtime_error("no descriptor " + name);
    return fd->second;
  }

  static off_t Number(const std::string& word) { return std::stol(word); }
  static std::size_t Size(const std::string& word) { return std::stoul(word); }

  [[noreturn]] static void Fail() {
    throw std::runtime_error(std::string("failed: ") + std::strerror(errno));
  }
  static int Check(int result) {
    if (result < 0) Fail();
    return result;
  }
  static void Whole(ssize_t written, std::size_t wanted) {
    if (written < 0) Fail();
    if (static_cast<std::size_t>(written) != wanted)
      throw std::runtime_error("a short write");
  }

  std::map<std::string, std::function<void(const Words&)>> steps_;
  std::map<std::string, int> fds_;
};

Script::Script() {
  Files();
  Flushes();
  Names();
  Copies();
  Outside();
}

void Script::Files() {
  steps_["open"] = [this](const Words& w) {
    fds_[w.at(1)] = Check(::open(w.at(2).c_str(), Flags(w.at(3)), 0644));
  };
  steps_["openat"] = [this](const Words& w) {
    fds_[w.at(1)] =
        Check(::openat(Fd(w.at(2)), w.at(3).c_str(), Flags(w.at(4)), 0644));
  };
  steps_["creat"] = [this](const Words& w) {
    fds_[w.at(1)] = Check(::creat(w.at(2).c_str(), 0644));
  };
  steps_["mkstemp"] = [this](const Words& w) {
    std::string pattern = w.at(2);
    fds_[w.at(1)] = Check(::mkstemp(pattern.data()));
  };
  steps_["write"] = [this](const Words& w) {
    std::string text = Text(w.at(2));
    Whole(::write(Fd(w.at(1)), text.data(), text.size()), text.size());
  };
  steps_["pwrite"] = [this](const Words& w) {
    std::string text = Text(w.at(3));
    Whole(::pwrite(Fd(w.at(1)), text.data(), text.size(), Number(w.at(2))),
          text.size());
  };
  steps_["writev"] = [this](const Words& w) { Gathered(w, false); };
  steps_["pwritev"] = [this](const Words& w) { Gathered(w, true); };
  steps_["ftruncate"] = [this](const Words& w) {
    Check(::ftruncate(Fd(w.at(1)), Number(w.at(2))));
  };
  steps_["truncate"] = [](const Words& w) {
    Check(::truncate(w.at(1).c_str(), Number(w.at(2))));
  };
  steps_["fallocate"] = [this](const Words& w) {
    Check(::fallocate(Fd(w.at(1)), 0, Number(w.at(2)), Number(w.at(3))));
  };
  steps_["close"] = [this](const Words& w) {
    Check(::close(Fd(w.at(1))));
    fds_.erase(w.at(1));
  };
  steps_["dup"] = [this](const Words& w) {
    fds_[w.at(2)] = Check(::dup(Fd(w.at(1))));
  };
  steps_["dup2"] = [this](const Words& w) {
    fds_[w.at(2)] = Check(::dup2(Fd(w.at(1)), Fd(w.at(2))));
  };
  steps_["fcntl_dup"] = [this](const Words& w) {
    fds_[w.at(2)] = Check(::fcntl(Fd(w.at(1)), F_DUPFD, 10));
  };
}

void Script::Flushes() {
  steps_["fsync"] = [this](const Words& w) { Check(::fsync(Fd(w.at(1)))); };
  steps_["fdatasync"] = [this](const Words& w) {
    Check(::fdatasync(Fd(w.at(1))));
  };
  steps_["syncfs"] = [this](const Words& w) { Check(::syncfs(Fd(w.at(1)))); };
  steps_["sync"] = [](const Words&) { ::sync(); };
  steps_["sync_file_range"] = [this](const Words& w) {
    Check(::sync_file_range(Fd(w.at(1)), Number(w.at(2)), Number(w.at(3)),
                            SYNC_FILE_RANGE_WAIT_BEFORE |
                                SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER));
  };
}

void Script::Names() {
  steps_["rename"] = [](const Words& w) {
    Check(::rename(w.at(1).c_str(), w.at(2).c_str()));
  };
  steps_["renameat"] = [this](const Words& w) {
    Check(
        ::renameat(Fd(w.at(1)), w.at(2).c_str(), Fd(w.at(1)), w.at(3).c_str()));
  };
  steps_["unlink"] = [](const Words& w) { Check(::unlink(w.at(1).c_str())); };
  steps_["remove"] = [](const Words& w) { Check(::remove(w.at(1).c_str())); };
  steps_["mkdir"] = [](const Words& w) {
    Check(::mkdir(w.at(1).c_str(), 0755));
  };
  steps_["rmdir"] = [](const Words& w) { Check(::rmdir(w.at(1).c_str())); };
  steps_["link"] = [](const Words& w) {
    Check(::link(w.at(1).c_str(), w.at(2).c_str()));
  };
  steps_["symlink"] = [](const Words& w) {
    Check(::symlink(w.at(1).c_str(), w.at(2).c_str()));
  };
}

void Script::Copies() {
  steps_["copy_file_range"] = [this](const Words& w) {
    std::size_t length = Size(w.at(3));
    Whole(::copy_file_range(Fd(w.at(1)), nullptr, Fd(w.at(2)), nullptr, length,
                            0),
          length);
  };
  steps_["sendfile"] = [this](const Words& w) {
    std::size_t length = Size(w.at(3));
    Whole(::sendfile(Fd(w.at(1)), Fd(w.at(2)), nullptr, length), length);
  };
  steps_["copy"] = [](const Words& w) {
    fs::copy_file(w.at(1), w.at(2), fs::copy_options::overwrite_existing);
  };
  steps_["move"] = [](const Words& w) { fs::rename(w.at(1), w.at(2)); };
  steps_["fopen"] = [](const Words& w) {
    FILE* file = ::fopen(w.at(1).c_str(), w.at(2).c_str());
    if (file == nullptr) Fail();
    std::fputs("stdio\n", file);
    std::fclose(file);
  };
  steps_["mmap"] = [this](const Words& w) {
    std::size_t length = Size(w.at(2));
    void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED,
                       Fd(w.at(1)), 0);
    if (map == MAP_FAILED) Fail();
    ::munmap(map, length);
  };
}

void Script::Outside() {
  steps_["say"] = [](const Words& w) { std::cout << Text(w.at(1)) << "\n"; };
  steps_["print"] = [](const Words& w) {
    std::printf("%s\n", Text(w.at(1)).c_str());
  };
  steps_["tell"] = [](const Words& w) {
    int fd =
        Check(::open(w.at(1).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
    std::string text = Text(w.at(2));
    Whole(::write(fd, text.data(), text.size()), text.size());
    ::close(fd);
  };
}

Words Split(const std::string& step) {
  std::istringstream in(step);
  Words words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  Script script;
  for (int i = 1; i < argc; ++i) {
    try {
      script.Step(Split(argv[i]));
    } catch (const std::exception& e) {
      std::cerr << "power_script: step " << i << " (" << argv[i]
                << "): " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
