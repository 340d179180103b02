// The journal reader: any bytes decode to nothing or to a journal that
// encodes back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "store/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  std::optional<murivane::store::Journal> journal =
      murivane::store::DecodeJournal(bytes);
  if (journal) {
    std::vector<std::uint8_t> again = murivane::store::EncodeJournal(*journal);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
      __builtin_trap();
  }
  return 0;
}
