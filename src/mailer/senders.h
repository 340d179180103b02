// Who sent what, so that a hub does not send a post back the way it came.
//
// A packet names the BBS that made it in SENDER.DAT: that BBS's address as
// text, zone:net/node (and .point for a point), then CR LF. Packets of
// other programs, or of older versions, have none.
//
// A hub notes for each post and signature it queues to pass on the BBS
// whose packet brought it, in Outfiles/SENDERS.DAT, which is queued and
// packed with the rest but never sent:
//   QueuedFrom (13)   0 kind (0: post `number` of the queue's Msgs.dat,
//                     1: signature `number` of its SIG.DAT)
//                     1 number u32 (records counted from 1)
//                     5 zone i16  7 net i16  9 node i16  11 point i16
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/fido_address.h"

namespace murivane::mailer {

inline constexpr std::string_view kSenderName = "SENDER.DAT";
inline constexpr std::string_view kSendersName = "SENDERS.DAT";

// SENDER.DAT for `self`.
std::string SenderText(const FidoAddress& self);
// The sender a packet's SENDER.DAT names; none when it names none.
std::optional<FidoAddress> ParseSender(std::span<const std::uint8_t> bytes);

struct QueuedFrom {
  enum Kind : std::uint8_t { kPost = 0, kSignature = 1 };
  Kind kind = kPost;
  std::uint32_t number = 0;
  FidoAddress from;
  bool operator==(const QueuedFrom&) const = default;
};

inline constexpr std::size_t kQueuedFromSize = 13;

std::vector<std::uint8_t> EncodeQueuedFrom(const QueuedFrom& q);
// The whole records of SENDERS.DAT; records of an unknown kind are skipped.
std::vector<QueuedFrom> DecodeQueuedFrom(std::span<const std::uint8_t> bytes);

}  // namespace murivane::mailer
