// The write-ahead log's reader: any bytes decode to nothing or to a log
// whose header and whole records encode back to the bytes they were read
// from, and nothing behind them is taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "store/write_ahead_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace murivane::store;
  std::span<const std::uint8_t> bytes(data, size);
  std::optional<LogContents> log = DecodeLog(bytes);
  if (!log) return 0;
  std::vector<std::uint8_t> again = EncodeLogHeader(log->salt);
  for (const LogRecord& record : log->records) {
    std::vector<std::uint8_t> more = EncodeLogRecord(log->salt, record);
    again.insert(again.end(), more.begin(), more.end());
  }
  if (log->validEnd != again.size() || log->validEnd > size ||
      !std::equal(again.begin(), again.end(), bytes.begin()))
    __builtin_trap();
  return 0;
}
