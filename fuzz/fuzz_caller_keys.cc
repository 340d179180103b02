// Random bytes from a caller, at random times, through the key decoders: a
// CP437 caller's bytes straight into the key decoder, a UTF-8 caller's
// through the UTF-8 decoder first. Nothing may crash, no byte may make more
// than one key, a UTF-8 key is CP437 0x80 or above unless it was ASCII, DEL
// is always BS, and nothing may be held after the escape wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "doorkit/caller_charset.h"
#include "doorkit/caller_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] % 2 == 1;
  murivane::doorkit::Utf8KeyDecoder characters;
  murivane::doorkit::CallerKeyDecoder decoder;
  std::int64_t now = 0;
  std::size_t out = 0;
  std::size_t fed = 0;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    now += data[i] % 200;  // up to 0.2 s between bytes
    const std::uint8_t byte = data[i + 1];
    if (!utf8) {
      decoder.Feed(byte, now);
      ++fed;
    } else {
      characters.Feed(byte);
      while (characters.HasOutput()) {
        std::optional<std::uint8_t> key = characters.Take();
        if (!key) continue;
        if (*key >= 0x80 && byte < 0x80) std::abort();
        if (*key < 0x80 && *key != byte) std::abort();
        decoder.Feed(*key, now);
        ++fed;
      }
    }
    while (decoder.HasKey(now)) {
      if (decoder.TakeKey() == murivane::doorkit::Key::Char(0x7F)) std::abort();
      ++out;
    }
  }
  now += murivane::doorkit::CallerKeyDecoder::kEscapeWaitMs;
  while (decoder.HasKey(now)) {
    if (decoder.TakeKey() == murivane::doorkit::Key::Char(0x7F)) std::abort();
    ++out;
  }
  if (decoder.busy()) std::abort();
  if (fed > size || out > fed) std::abort();
  return 0;
}
