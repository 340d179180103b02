// Reads arbitrary bytes as a stored netmail message and writes it back.
#include <cstdint>

#include "mailer/netmail.h"

using namespace murivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::optional<mailer::StoredMessage> m =
      mailer::DecodeStoredMessage(base::Bytes(data, size));
  if (!m) return 0;
  // A field that fills its whole width loses its last character to the
  // NUL; after that, writing and reading give the same message.
  std::vector<std::uint8_t> once = mailer::EncodeStoredMessage(*m);
  std::optional<mailer::StoredMessage> back = mailer::DecodeStoredMessage(once);
  if (!back || mailer::EncodeStoredMessage(*back) != once) __builtin_trap();
  return 0;
}
