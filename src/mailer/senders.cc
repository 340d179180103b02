#include "mailer/senders.h"

#include "base/le_codec.h"

namespace murivane::mailer {
namespace {

constexpr std::size_t kMaxSenderText = 64;
constexpr std::size_t kKind = 0, kNumber = 1, kZone = 5, kNet = 7, kNode = 9,
                      kPoint = 11;
static_assert(kPoint + 2 == kQueuedFromSize);

}  // namespace

std::string SenderText(const FidoAddress& self) {
  std::string text = std::to_string(self.zone) + ":" +
                     std::to_string(self.net) + "/" + std::to_string(self.node);
  if (self.point != 0) text += "." + std::to_string(self.point);
  return text + "\r\n";
}

std::optional<FidoAddress> ParseSender(std::span<const std::uint8_t> bytes) {
  std::string line;
  for (std::uint8_t b : bytes.first(std::min(bytes.size(), kMaxSenderText))) {
    if (b == '\r' || b == '\n') break;
    line += static_cast<char>(b);
  }
  return SplitAddress(line);
}

std::vector<std::uint8_t> EncodeQueuedFrom(const QueuedFrom& q) {
  std::vector<std::uint8_t> out(kQueuedFromSize);
  out[kKind] = q.kind;
  base::PutU32(out, kNumber, q.number);
  base::PutI16(out, kZone, static_cast<std::int16_t>(q.from.zone));
  base::PutI16(out, kNet, static_cast<std::int16_t>(q.from.net));
  base::PutI16(out, kNode, static_cast<std::int16_t>(q.from.node));
  base::PutI16(out, kPoint, static_cast<std::int16_t>(q.from.point));
  return out;
}

std::vector<QueuedFrom> DecodeQueuedFrom(std::span<const std::uint8_t> bytes) {
  std::vector<QueuedFrom> out;
  for (std::size_t at = 0; at + kQueuedFromSize <= bytes.size();
       at += kQueuedFromSize) {
    std::span<const std::uint8_t> r = bytes.subspan(at, kQueuedFromSize);
    if (r[kKind] > QueuedFrom::kSignature) continue;
    out.push_back({static_cast<QueuedFrom::Kind>(r[kKind]),
                   base::GetU32(r, kNumber),
                   {base::GetI16(r, kZone), base::GetI16(r, kNet),
                    base::GetI16(r, kNode), base::GetI16(r, kPoint)}});
  }
  return out;
}

}  // namespace murivane::mailer
