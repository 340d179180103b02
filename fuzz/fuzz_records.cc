// Decodes arbitrary bytes as every record of the data files. A decoded
// record must encode and decode to itself: whatever a damaged file holds,
// what the programs write back is a well-formed record.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "store/records.h"

using namespace murivane::store;

template <class Record>
void RoundTrip(std::span<const std::uint8_t> data) {
  if (data.size() < kRecordSize<Record>) return;
  Record first;
  Decode(data.first(kRecordSize<Record>), first);
  std::vector<std::uint8_t> bytes(kRecordSize<Record>);
  Encode(first, bytes);
  Record second;
  Decode(bytes, second);
  if (!(first == second)) std::abort();
  (void)DayNumber(StoredDate{});
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  RoundTrip<UserRecord>(bytes);
  RoundTrip<PostHeader>(bytes);
  RoundTrip<PostLine>(bytes);
  RoundTrip<BbsSignature>(bytes);
  RoundTrip<SystemSettings>(bytes);
  RoundTrip<DupeEntry>(bytes);
  if (size >= 6) {
    UserRecord u;
    std::vector<std::uint8_t> padded(kUserRecordSize, 0);
    std::copy(data, data + std::min(size, padded.size()), padded.begin());
    Decode(padded, u);
    (void)DayNumber(u.lastOn);
  }
  return 0;
}
