// Random bytes from a caller, at random times, through the key decoder:
// nothing may crash, every byte must come out (as itself or as part of a
// decoded key), and nothing may be held after the escape wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "doorkit/caller_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  murivane::doorkit::CallerKeyDecoder decoder;
  std::int64_t now = 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += data[i] % 200;  // up to 0.2 s between bytes
    decoder.Feed(data[i + 1], now);
    while (decoder.HasKey(now)) {
      decoder.TakeKey();
      ++out;
    }
  }
  now += murivane::doorkit::CallerKeyDecoder::kEscapeWaitMs;
  while (decoder.HasKey(now)) {
    decoder.TakeKey();
    ++out;
  }
  if (decoder.busy()) std::abort();
  if (out > size) std::abort();
  return 0;
}
