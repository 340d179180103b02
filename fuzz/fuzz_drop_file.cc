// Random drop files and command lines: the parsers must not crash and must
// keep every text within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  int type = data[0] % 4 + 1;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  murivane::doorkit::DropInfo info;
  murivane::doorkit::ApplyDropFile(type, content, info);
  if (info.dropName.size() > 40 || info.dropSysop.size() > 40 ||
      info.dropBoard.size() > 40 || info.dropSeconds < 0)
    std::abort();
  std::vector<std::string> args;
  std::string arg;
  for (char c : content) {
    if (c == ' ') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += c;
    }
  }
  args.push_back(arg);
  std::erase_if(args, [](const std::string& a) { return a.empty(); });
  auto cl = murivane::doorkit::ParseCommandLine(args);
  if (cl.drop.dropName.size() > 40) std::abort();
  return 0;
}
