// Feeds arbitrary bytes to the readers of the handler's configuration:
// IBBS.CFG, ROUTE.CFG lines, addresses and the packet names made from them.
#include <cstdint>
#include <string_view>

#include "base/text_file.h"
#include "mailer/fido_address.h"
#include "mailer/handler_config.h"
#include "mailer/packet_name.h"
#include "mailer/route_config.h"

using namespace murivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mailer::HandlerConfig config = mailer::ParseHandlerConfig(text);
  (void)mailer::MailerKindFromAnswer(config.mailerName);
  std::vector<std::string> lines = base::SplitTextLines(text);
  (void)mailer::CountDestinations(lines);
  for (const std::string& line : lines) {
    std::optional<mailer::Destination> dest = mailer::ParseRouteLine(line);
    if (!dest) continue;
    (void)mailer::SplitAddress(dest->address);
    std::string name = mailer::MakePacketName(
        dest->address, {2026, 1, 1, 86399, 99}, config.packetExtension);
    if (name.size() < 9 || name.substr(0, 2) != "MR") __builtin_trap();
  }
  return 0;
}
