// Stored netmail messages (*.MSG) that announce a packet as a file attach
// to mailers which scan a netmail directory.
//
// A message file is a 190-byte header followed by the text and one NUL.
// Numbers are 16-bit little-endian; text fields are NUL-padded:
//     0  from name[36]      36  to name[36]       72  subject[72]
//   144  date and time[20] ("DD Mon YY  HH:MM:SS" and a NUL)
//   164  times read   166 destination node   168 origin node   170 cost
//   172  origin net   174 destination net    176 destination zone
//   178  origin zone  180 destination point  182 origin point
//   184  reply to     186 attribute          188 next reply
// The subject names the attached packet by its full path ("^" in front for
// BinkleyTerm, which then deletes it after sending); at most 71 characters,
// so a NUL always follows. Zones travel only in the INTL kludge line of the
// text: ^A "INTL " destination " " origin " " CR, then an empty kludge line
// ^A CR; D'Bridge and FrontDoor also get ^A "FLAGS DIR KFS" LF CR.
// Messages are named by decimal numbers: 1.MSG, 2.MSG, ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/le_codec.h"
#include "mailer/fido_address.h"
#include "mailer/handler_config.h"

namespace murivane::mailer {

inline constexpr std::size_t kMessageHeaderSize = 190;
inline constexpr std::size_t kMaxSubjectLength = 71;

// Attribute bits.
enum : std::uint16_t {
  kAttrPrivate = 0x0001,
  kAttrCrash = 0x0002,
  kAttrFileAttached = 0x0010,
  kAttrKillSent = 0x0080,
  kAttrLocal = 0x0100,
  kAttrHold = 0x0200,
};

struct StoredMessage {
  std::string fromName;
  std::string toName;
  std::string subject;
  std::string dateText;
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNode = 0;
  std::uint16_t cost = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t destZone = 0;
  std::uint16_t origZone = 0;
  std::uint16_t destPoint = 0;
  std::uint16_t origPoint = 0;
  std::uint16_t replyTo = 0;
  std::uint16_t attribute = 0;
  std::uint16_t nextReply = 0;
  std::string text;  // the kludge lines, without the closing NUL
  bool operator==(const StoredMessage&) const = default;
};

// The message file: header, text and NUL. Text fields are cut to leave room
// for their NUL.
std::vector<std::uint8_t> EncodeStoredMessage(const StoredMessage& m);
// A message file read back; none when it is shorter than its header. The
// text runs to the first NUL (or the end).
std::optional<StoredMessage> DecodeStoredMessage(base::Bytes file);

// "05 Mar 96  14:07:09".
std::string FidoDateText(const base::LocalTime& t);

// The subject that names the packet for this mailer.
std::string AttachSubject(MailerKind kind, std::string_view packetPath);

// For a mailer told of packets by netmail: the path a packet of this
// extension has in `outfiles` when a subject cannot hold it; none when it
// fits, and for binkd, which reads flow files.
std::optional<std::string> PacketPathTooLong(
    MailerKind kind, const std::filesystem::path& outfiles,
    std::string_view extension);

struct AttachRequest {
  MailerKind kind = MailerKind::kBinkley;
  std::string packetPath;
  std::string destinationText;  // as written in ROUTE.CFG
  FidoAddress destination;
  std::string ownAddressText;  // as written in IBBS.CFG
  FidoAddress ownAddress;
  bool hold = false;
  bool crash = false;
};

// The file-attach message for one packet and destination.
StoredMessage BuildAttachMessage(const AttachRequest& request,
                                 const base::LocalTime& now);

// The largest number among dir's *.MSG names (any case) that is not 0;
// names that are not numbers count as 0. 0 for none.
std::int64_t HighestMessageNumber(const std::filesystem::path& dir);

// Whether a message in `dir` has this subject (a packet is announced).
bool AnyMessageWithSubject(const std::filesystem::path& dir,
                           std::string_view subject);

// Writes the message as the next free number in `dir` (never over an
// existing message) and returns its path. A failure is a run-time error.
std::filesystem::path WriteNextMessage(const std::filesystem::path& dir,
                                       const StoredMessage& m);

}  // namespace murivane::mailer
