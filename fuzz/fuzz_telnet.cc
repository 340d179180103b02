// Random bytes from a telnet peer, cut into random reads, through the
// door's telnet codec: nothing may crash, the data can only shrink, the
// answers stay in proportion to the commands, and the same bytes in one
// read give the same data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0] % 16 + 1;
  ++data;
  --size;
  murivane::doorkit::TelnetCodec pieces, whole;
  std::string piecesData, piecesWire, wholeData, wholeWire;
  for (std::size_t at = 0; at < size; at += cut)
    pieces.Receive(data + at, std::min(cut, size - at), piecesData, piecesWire);
  whole.Receive(data, size, wholeData, wholeWire);
  if (piecesData.size() > size || wholeData.size() > size) std::abort();
  // At most one three-byte answer for every two bytes of request.
  if (piecesWire.size() > 2 * size || wholeWire.size() > 2 * size) std::abort();
  if (!pieces.broken() && !whole.broken() && piecesData != wholeData)
    std::abort();
  std::string sent;
  whole.Send(data, size, sent);
  if (sent.size() < size || sent.size() > 2 * size) std::abort();
  return 0;
}
