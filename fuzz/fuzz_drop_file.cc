// Random drop files (DOOR32.SYS among them) and command lines, -SOCKET's
// address included: the parsers must not crash, must keep every text
// within its field and every number within its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/drop_file.h"
#include "doorkit/socket_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  int type = data[0] % 5 + 1;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  murivane::doorkit::DropInfo info;
  murivane::doorkit::ApplyDropFile(type, content, info);
  if (info.dropName.size() > 40 || info.dropSysop.size() > 40 ||
      info.dropBoard.size() > 40 || info.dropSeconds < 0)
    std::abort();
  // DOOR32.SYS numbers are in range or marked missing or junk.
  using murivane::doorkit::kJunk;
  if (info.commType < kJunk || info.commType > 2 || info.commHandle < kJunk ||
      info.fileNode < kJunk || info.fileNode == 0 ||
      info.fileNode > murivane::doorkit::kHighestNode)
    std::abort();
  if (murivane::doorkit::Door32Usable(info) && info.commType != 0 &&
      info.commHandle < 0)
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
  // -SOCKET's address: a host and a port 1 to 65535, which the text made of
  // them names again.
  if (cl.socket) {
    using murivane::doorkit::ParseSocketAddress;
    if (auto address = ParseSocketAddress(*cl.socket)) {
      int port = std::atoi(address->port.c_str());
      if (address->host.empty() || port < 1 || port > 65535 ||
          ParseSocketAddress(address->Text()) != address)
        std::abort();
    }
  }
  return 0;
}
