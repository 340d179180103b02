// Feeds arbitrary bytes to the door's reader of IBBS.CFG, which takes this
// BBS's name and net address from its first two lines when echoing is
// switched on.
#include <cstdint>
#include <string_view>

#include "wall/sysop/ibbs_config.h"

using namespace murivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  wall::EchoIdentity identity = wall::ParseEchoIdentity(text);
  if (identity.bbsName.size() > size) __builtin_trap();
  if (identity.address &&
      (identity.address->zone < 0 || identity.address->net < 0 ||
       identity.address->node < 0))
    __builtin_trap();  // numbers are plain digits
  return 0;
}
