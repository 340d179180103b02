#include "mailer/work_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/upper_case.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

bool EndsWithUpper(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         base::UpperCase(name.substr(name.size() - suffix.size())) ==
             base::UpperCase(suffix);
}

// Regular files of `dir` (links are not followed), sorted by name.
std::vector<std::string> RegularFiles(const fs::path& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* entry = ::readdir(d)) {
    struct stat st {};
    if (::lstat((dir / entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      out.emplace_back(entry->d_name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

bool IsDataFileName(std::string_view name) {
  return std::any_of(kDataFileNames.begin(), kDataFileNames.end(),
                     [&](std::string_view known) {
                       return base::EqualsIgnoringCase(name, known);
                     });
}

std::vector<std::string> ListDataFiles(const fs::path& dir) {
  std::vector<std::string> out;
  for (std::string& name : RegularFiles(dir))
    if (IsDataFileName(name)) out.push_back(std::move(name));
  return out;
}

void DeleteDataFiles(const fs::path& dir) {
  for (const std::string& name : ListDataFiles(dir)) {
    fs::path path = dir / name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw base::RunTimeError(base::IoResultFromErrno(errno),
                               "cannot erase " + path.string());
  }
}

bool IsPacketName(std::string_view name, std::string_view extension) {
  std::string suffix = "." + std::string(extension);
  if (EndsWithUpper(name, suffix)) return name.size() > suffix.size();
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  std::string_view digits = name.substr(dot + 1);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::string_view base = name.substr(0, dot);
  return EndsWithUpper(base, suffix) && base.size() > suffix.size();
}

std::vector<fs::path> FindPackets(const fs::path& inbound,
                                  std::string_view extension) {
  std::vector<fs::path> out;
  for (const std::string& name : RegularFiles(inbound))
    if (IsPacketName(name, extension)) out.push_back(inbound / name);
  return out;
}

}  // namespace murivane::mailer
