#include "mailer/netmail.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/text_file.h"
#include "base/upper_case.h"
#include "mailer/scratch_file.h"

namespace murivane::mailer {
namespace {

using base::GetU16;
using base::PutU16;

// Text fields: offset and width.
constexpr std::size_t kFrom = 0, kTo = 36, kSubject = 72, kDate = 144;
constexpr std::size_t kNameWidth = 36, kSubjectWidth = 72, kDateWidth = 20;
// The numeric fields in file order, from offset 164 on.
constexpr std::size_t kNumbers = 164;
constexpr std::uint16_t StoredMessage::*kNumberFields[] = {
    &StoredMessage::timesRead, &StoredMessage::destNode,
    &StoredMessage::origNode,  &StoredMessage::cost,
    &StoredMessage::origNet,   &StoredMessage::destNet,
    &StoredMessage::destZone,  &StoredMessage::origZone,
    &StoredMessage::destPoint, &StoredMessage::origPoint,
    &StoredMessage::replyTo,   &StoredMessage::attribute,
    &StoredMessage::nextReply};
static_assert(kFrom + kNameWidth == kTo && kTo + kNameWidth == kSubject);
static_assert(kSubject + kSubjectWidth == kDate);
static_assert(kDate + kDateWidth == kNumbers);
static_assert(kNumbers + 2 * std::size(kNumberFields) == kMessageHeaderSize);

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                        "May", "Jun", "Jul", "Aug",
                                        "Sep", "Oct", "Nov", "Dec"};

void PutField(base::MutableBytes out, std::size_t at, std::size_t width,
              std::string_view text) {
  std::size_t n = std::min(text.size(), width - 1);
  for (std::size_t i = 0; i < width; ++i)
    out[at + i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
}

std::string GetField(base::Bytes in, std::size_t at, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < width && in[at + i] != 0; ++i)
    out += static_cast<char>(in[at + i]);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeStoredMessage(const StoredMessage& m) {
  std::vector<std::uint8_t> out(kMessageHeaderSize);
  PutField(out, kFrom, kNameWidth, m.fromName);
  PutField(out, kTo, kNameWidth, m.toName);
  PutField(out, kSubject, kSubjectWidth, m.subject);
  PutField(out, kDate, kDateWidth, m.dateText);
  std::size_t at = kNumbers;
  for (auto field : kNumberFields) {
    PutU16(out, at, m.*field);
    at += 2;
  }
  out.insert(out.end(), m.text.begin(), m.text.end());
  out.push_back(0);
  return out;
}

std::optional<StoredMessage> DecodeStoredMessage(base::Bytes file) {
  if (file.size() < kMessageHeaderSize) return std::nullopt;
  StoredMessage m;
  m.fromName = GetField(file, kFrom, kNameWidth);
  m.toName = GetField(file, kTo, kNameWidth);
  m.subject = GetField(file, kSubject, kSubjectWidth);
  m.dateText = GetField(file, kDate, kDateWidth);
  std::size_t at = kNumbers;
  for (auto field : kNumberFields) {
    m.*field = GetU16(file, at);
    at += 2;
  }
  for (std::size_t i = kMessageHeaderSize; i < file.size() && file[i] != 0; ++i)
    m.text += static_cast<char>(file[i]);
  return m;
}

std::string FidoDateText(const base::LocalTime& t) {
  char text[32];
  int month = std::clamp(t.month, 1, 12);
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", t.day % 100,
                kMonths[month - 1].data(), t.year % 100,
                t.secondOfDay / 3600 % 100, t.secondOfDay / 60 % 60,
                t.secondOfDay % 60);
  return text;
}

std::string AttachSubject(MailerKind kind, std::string_view packetPath) {
  return (kind == MailerKind::kBinkley ? "^" : "") + std::string(packetPath);
}

std::optional<std::string> PacketPathTooLong(
    MailerKind kind, const std::filesystem::path& outfiles,
    std::string_view extension) {
  if (kind == MailerKind::kBinkd) return std::nullopt;
  // Packet names have one length: "MR", six characters, ".", extension.
  std::string packet =
      (outfiles / ("MR000000." + std::string(extension))).string();
  if (AttachSubject(kind, packet).size() <= kMaxSubjectLength)
    return std::nullopt;
  return packet;
}

StoredMessage BuildAttachMessage(const AttachRequest& r,
                                 const base::LocalTime& now) {
  StoredMessage m;
  m.fromName = "MURIV";
  m.toName = "MURIV";
  m.subject = AttachSubject(r.kind, r.packetPath);
  m.dateText = FidoDateText(now);
  m.timesRead = 1;
  m.destNode = static_cast<std::uint16_t>(r.destination.node);
  m.origNode = static_cast<std::uint16_t>(r.ownAddress.node);
  m.cost = 11;
  m.origNet = static_cast<std::uint16_t>(r.ownAddress.net);
  m.destNet = static_cast<std::uint16_t>(r.destination.net);
  m.attribute = kAttrPrivate | kAttrFileAttached | kAttrKillSent | kAttrLocal;
  if (r.hold) m.attribute |= kAttrHold;
  if (r.crash) m.attribute |= kAttrCrash;
  m.text = "\x01INTL " + r.destinationText + " " + r.ownAddressText + " \r" +
           "\x01\r";
  if (r.kind == MailerKind::kDBridge || r.kind == MailerKind::kFrontDoor)
    m.text +=
        "\x01"
        "FLAGS DIR KFS\n\r";
  return m;
}

std::int64_t HighestMessageNumber(const std::filesystem::path& dir) {
  std::int64_t highest = 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.size() < 4 ||
        base::UpperCase(name.substr(name.size() - 4)) != ".MSG")
      continue;
    std::int64_t n = NumberOf(name.substr(0, name.find('.')));
    if (n != 0 && n > highest) highest = n;
  }
  ::closedir(d);
  return highest;
}

bool AnyMessageWithSubject(const std::filesystem::path& dir,
                           std::string_view subject) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.size() < 4 ||
        base::UpperCase(name.substr(name.size() - 4)) != ".MSG")
      continue;
    int result = base::kIoOk;
    std::optional<std::string> text =
        base::ReadWholeText(dir / std::string(name), result);
    if (!text) continue;
    std::optional<StoredMessage> m = DecodeStoredMessage(std::span(
        reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
    if (m && m->subject == subject) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::filesystem::path WriteNextMessage(const std::filesystem::path& dir,
                                       const StoredMessage& m) {
  std::vector<std::uint8_t> bytes = EncodeStoredMessage(m);
  // Written and flushed under a name no mailer looks at, then given its
  // number: a mailer never finds half a message, and a power cut leaves
  // the whole message or none.
  ScratchFile scratch(dir / "n.MSG");
  int r = scratch.isOpen() ? base::kIoOk : base::IoResultFromErrno(errno);
  if (r == base::kIoOk) r = scratch.file().WriteAt(0, bytes);
  if (r == base::kIoOk) r = scratch.file().SyncData();
  if (r != base::kIoOk)
    throw base::RunTimeError(r, "cannot write a message in " + dir.string());
  // Another program may take a number meanwhile: then the next one.
  for (std::int64_t n = HighestMessageNumber(dir) + 1;; ++n) {
    std::filesystem::path path = dir / (std::to_string(n) + ".MSG");
    if (int e = scratch.LinkTo(path); e == EEXIST) {
      continue;
    } else if (e != 0) {
      throw base::RunTimeError(base::IoResultFromErrno(e),
                               "cannot write " + path.string());
    }
    if ((r = base::SyncDirectory(dir)) != base::kIoOk)
      throw base::RunTimeError(r, "cannot write " + path.string());
    return path;
  }
}

}  // namespace murivane::mailer
