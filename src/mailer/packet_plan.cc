#include "mailer/packet_plan.h"

#include <set>

#include "base/file.h"
#include "mailer/senders.h"
#include "store/records.h"

namespace murivane::mailer {
namespace {

const PackEntry* Find(std::span<const PackEntry> packed,
                      std::string_view name) {
  for (const PackEntry& e : packed)
    if (base::EqualsIgnoringCase(e.name, name)) return &e;
  return nullptr;
}

std::size_t Records(const PackEntry* e, std::size_t size) {
  return e == nullptr ? 0 : e->bytes.size() / size;
}

// The bytes of record `k` (from 0).
std::span<const std::uint8_t> Record(const PackEntry& e, std::size_t k,
                                     std::size_t size) {
  return std::span(e.bytes).subspan(k * size, size);
}

void AppendBytes(std::vector<std::uint8_t>& out,
                 std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

PackEntry Like(const PackEntry& e) { return {e.name, {}, e.modified}; }

constexpr std::int64_t kMaxRecordNumber = 32767;

// The queue's posts: four files of one record per post, the lines of
// post k where its header says. False when they do not line up.
struct Posts {
  const PackEntry* users = nullptr;
  const PackEntry* headers = nullptr;
  const PackEntry* lines = nullptr;
  const PackEntry* dupes = nullptr;
  std::vector<store::PostHeader> decoded;

  bool Read(std::span<const PackEntry> packed) {
    users = Find(packed, "USERS.DAT");
    headers = Find(packed, "Msgs.dat");
    lines = Find(packed, "MSGTXT.DAT");
    dupes = Find(packed, "DUPE.DAT");
    if (!users && !headers && !lines && !dupes) return true;  // none queued
    if (!users || !headers || !lines || !dupes) return false;
    const std::size_t n = Records(headers, store::kPostHeaderSize);
    const std::size_t lineCount = Records(lines, store::kPostLineSize);
    if (Records(users, store::kUserRecordSize) != n ||
        Records(dupes, store::kDupeEntrySize) != n)
      return false;
    decoded.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      store::Decode(Record(*headers, k, store::kPostHeaderSize), decoded[k]);
      const store::PostHeader& h = decoded[k];
      if (h.firstLine < 1 || h.lastLine < h.firstLine ||
          static_cast<std::size_t>(h.lastLine) > lineCount)
        return false;
    }
    return true;
  }
};

}  // namespace

PacketPlan PlanPacket(std::span<const PackEntry> packed,
                      const FidoAddress& to) {
  Posts posts;
  if (!posts.Read(packed)) return {};
  const PackEntry* sigs = Find(packed, "SIG.DAT");
  const PackEntry* senders = Find(packed, kSendersName);

  std::set<std::uint32_t> postsLeft, sigsLeft;  // numbered from 1
  if (senders != nullptr)
    for (const QueuedFrom& q : DecodeQueuedFrom(senders->bytes))
      if (q.from == to)
        (q.kind == QueuedFrom::kPost ? postsLeft : sigsLeft).insert(q.number);
  if (to.point == 0)
    for (std::size_t k = 0; k < posts.decoded.size(); ++k) {
      const store::NetAddress& o = posts.decoded[k].origin;
      if (o.zone == to.zone && o.net == to.net && o.node == to.node)
        postsLeft.insert(static_cast<std::uint32_t>(k + 1));
    }
  if (senders == nullptr && postsLeft.empty() && sigsLeft.empty()) return {};

  PacketPlan plan;
  plan.kind = PacketPlan::kPart;
  if (!posts.decoded.empty()) {
    PackEntry users = Like(*posts.users), headers = Like(*posts.headers),
              lines = Like(*posts.lines), dupes = Like(*posts.dupes);
    std::int64_t lineCount = 0;
    for (std::size_t k = 0; k < posts.decoded.size(); ++k) {
      if (postsLeft.contains(static_cast<std::uint32_t>(k + 1))) continue;
      store::PostHeader h = posts.decoded[k];
      const std::size_t first = static_cast<std::size_t>(h.firstLine - 1);
      const std::size_t count =
          static_cast<std::size_t>(h.lastLine - h.firstLine + 1);
      if (lineCount + static_cast<std::int64_t>(count) > kMaxRecordNumber)
        return {};  // beyond the record numbers: all of it, as it is
      AppendBytes(lines.bytes, std::span(posts.lines->bytes)
                                   .subspan(first * store::kPostLineSize,
                                            count * store::kPostLineSize));
      h.firstLine = static_cast<std::int16_t>(lineCount + 1);
      lineCount += static_cast<std::int64_t>(count);
      h.lastLine = static_cast<std::int16_t>(lineCount);
      std::uint8_t header[store::kPostHeaderSize];
      store::Encode(h, header);
      AppendBytes(headers.bytes, header);
      AppendBytes(users.bytes, Record(*posts.users, k, store::kUserRecordSize));
      AppendBytes(dupes.bytes, Record(*posts.dupes, k, store::kDupeEntrySize));
    }
    if (!headers.bytes.empty())
      for (PackEntry* e : {&users, &headers, &lines, &dupes})
        plan.entries.push_back(std::move(*e));
  }
  if (sigs != nullptr) {
    PackEntry kept = Like(*sigs);
    for (std::size_t k = 0; k < Records(sigs, store::kBbsSignatureSize); ++k)
      if (!sigsLeft.contains(static_cast<std::uint32_t>(k + 1)))
        AppendBytes(kept.bytes, Record(*sigs, k, store::kBbsSignatureSize));
    if (!kept.bytes.empty()) plan.entries.push_back(std::move(kept));
  }
  if (plan.entries.empty()) return {PacketPlan::kNothing, {}};
  if (const PackEntry* sender = Find(packed, kSenderName))
    plan.entries.push_back(*sender);
  return plan;
}

}  // namespace murivane::mailer
