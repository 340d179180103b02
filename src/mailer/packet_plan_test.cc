// What each destination gets of TEMP.ZIP: everything but what came from it
// or was written there.
#include "mailer/packet_plan.h"

#include <gtest/gtest.h>

#include "mailer/senders.h"
#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

using store::BbsSignature;
using store::PostHeader;
using store::PostLine;

template <class Record>
std::vector<std::uint8_t> Bytes(const std::vector<Record>& records) {
  std::vector<std::uint8_t> out(records.size() * store::kRecordSize<Record>);
  for (std::size_t i = 0; i < records.size(); ++i)
    store::Encode(records[i],
                  std::span(out).subspan(i * store::kRecordSize<Record>,
                                         store::kRecordSize<Record>));
  return out;
}

// A packed queue of posts from the origins given, a line or two each, a
// signature per origin, and the notes of their senders.
std::vector<PackEntry> Packed(const std::vector<store::NetAddress>& origins,
                              const std::vector<QueuedFrom>& senders) {
  std::vector<store::UserRecord> users;
  std::vector<PostHeader> headers;
  std::vector<PostLine> lines;
  std::vector<store::DupeEntry> dupes;
  std::vector<BbsSignature> sigs;
  for (std::size_t k = 0; k < origins.size(); ++k) {
    PostHeader h;
    h.origin = origins[k];
    h.firstLine = static_cast<std::int16_t>(lines.size() + 1);
    for (std::size_t i = 0; i <= k % 2; ++i)
      lines.push_back(Text({"post " + std::to_string(k + 1)})[0]);
    h.lastLine = static_cast<std::int16_t>(lines.size());
    headers.push_back(h);
    users.push_back(Author("Author " + std::to_string(k + 1)));
    dupes.push_back(static_cast<store::DupeEntry>(k + 1));
    sigs.push_back({{2026, 12, 1}, origins[k], "BBS", "\x0B"});
  }
  std::vector<PackEntry> packed = {{"USERS.DAT", Bytes(users), 0},
                                   {"Msgs.dat", Bytes(headers), 0},
                                   {"MSGTXT.DAT", Bytes(lines), 0},
                                   {"DUPE.DAT", Bytes(dupes), 0},
                                   {"SIG.DAT", Bytes(sigs), 0}};
  if (!senders.empty()) {
    std::vector<std::uint8_t> notes;
    for (const QueuedFrom& q : senders) {
      std::vector<std::uint8_t> r = EncodeQueuedFrom(q);
      notes.insert(notes.end(), r.begin(), r.end());
    }
    packed.push_back({"SENDERS.DAT", notes, 0});
  }
  std::string sender = SenderText({1, 1, 1, 0});
  packed.push_back({"SENDER.DAT",
                    std::vector<std::uint8_t>(sender.begin(), sender.end()),
                    0});
  return packed;
}

const PackEntry* Entry(const PacketPlan& plan, std::string_view name) {
  for (const PackEntry& e : plan.entries)
    if (e.name == name) return &e;
  return nullptr;
}

// The posts a plan gives, by the first line of each, through the lines its
// headers name.
std::vector<std::string> PostsOf(const PacketPlan& plan) {
  std::vector<std::string> out;
  const PackEntry* headers = Entry(plan, "Msgs.dat");
  const PackEntry* lines = Entry(plan, "MSGTXT.DAT");
  if (headers == nullptr) return out;
  std::size_t lineCount = lines->bytes.size() / store::kPostLineSize;
  for (std::size_t at = 0; at < headers->bytes.size();
       at += store::kPostHeaderSize) {
    PostHeader h;
    store::Decode(std::span(headers->bytes).subspan(at, store::kPostHeaderSize),
                  h);
    EXPECT_LE(static_cast<std::size_t>(h.lastLine), lineCount);
    PostLine l;
    store::Decode(std::span(lines->bytes)
                      .subspan(static_cast<std::size_t>(h.firstLine - 1) *
                                   store::kPostLineSize,
                               store::kPostLineSize),
                  l);
    out.push_back(l.text);
  }
  return out;
}

TEST(PacketPlanTest, WhatComesFromADestinationOrWasWrittenThereStaysAway) {
  const FidoAddress here{1, 1, 1, 0}, two{1, 1, 2, 0}, three{1, 1, 3, 0};
  const store::NetAddress o1{1, 1, 1}, o2{1, 1, 2}, o3{1, 1, 3}, o9{1, 1, 9};
  struct Case {
    std::string what;
    std::vector<store::NetAddress> origins;
    std::vector<QueuedFrom> senders;
    FidoAddress to;
    PacketPlan::Kind kind;
    std::vector<std::string> posts;  // for kPart
    std::size_t signatures;
  };
  const std::vector<Case> cases = {
      {"a wall's own posts", {o1, o1}, {}, two, PacketPlan::kWhole, {}, 0},
      {"written there",
       {o1, o2, o1},
       {},
       two,
       PacketPlan::kPart,
       {"post 1", "post 3"},
       3},
      {"to a point of that node",
       {o1, o2},
       {},
       {1, 1, 2, 4},
       PacketPlan::kWhole,
       {},
       0},
      {"brought by it",
       {o1, o9, o9},
       {{QueuedFrom::kPost, 2, two},
        {QueuedFrom::kSignature, 3, two},
        {QueuedFrom::kPost, 3, three}},
       two,
       PacketPlan::kPart,
       {"post 1", "post 3"},
       2},
      {"brought by another",
       {o1, o9},
       {{QueuedFrom::kPost, 2, three}},
       two,
       PacketPlan::kPart,
       {"post 1", "post 2"},
       2},
      {"all of it from there",
       {o9},
       {{QueuedFrom::kPost, 1, two}, {QueuedFrom::kSignature, 1, two}},
       two,
       PacketPlan::kNothing,
       {},
       0},
      {"signatures only left",
       {o2, o3},
       {{QueuedFrom::kPost, 2, two}},
       two,
       PacketPlan::kPart,
       {},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackEntry> packed = Packed(c.origins, c.senders);
    PacketPlan plan = PlanPacket(packed, c.to);
    ASSERT_EQ(plan.kind, c.kind);
    if (c.kind != PacketPlan::kPart) {
      EXPECT_TRUE(plan.entries.empty());
      continue;
    }
    EXPECT_EQ(PostsOf(plan), c.posts);
    const PackEntry* sigs = Entry(plan, "SIG.DAT");
    EXPECT_EQ(sigs ? sigs->bytes.size() / store::kBbsSignatureSize : 0,
              c.signatures);
    EXPECT_EQ(Entry(plan, "SENDERS.DAT"), nullptr);
    ASSERT_NE(Entry(plan, "SENDER.DAT"), nullptr);
    EXPECT_EQ(ParseSender(Entry(plan, "SENDER.DAT")->bytes), here);
    // The four post files stay in step.
    const std::size_t n = c.posts.size();
    if (n == 0) {
      EXPECT_EQ(Entry(plan, "USERS.DAT"), nullptr);
      continue;
    }
    EXPECT_EQ(Entry(plan, "USERS.DAT")->bytes.size(),
              n * store::kUserRecordSize);
    EXPECT_EQ(Entry(plan, "DUPE.DAT")->bytes.size(), n * store::kDupeEntrySize);
  }
}

// A queue whose files do not line up is not picked apart: every post goes.
TEST(PacketPlanTest, AQueueThatDoesNotLineUpGoesWhole) {
  std::vector<PackEntry> packed =
      Packed({{1, 1, 2}, {1, 1, 2}}, {{QueuedFrom::kPost, 1, {1, 1, 2, 0}}});
  packed[0].bytes.resize(store::kUserRecordSize);  // one author for two
  EXPECT_EQ(PlanPacket(packed, {1, 1, 2, 0}).kind, PacketPlan::kWhole);
  packed = Packed({{1, 1, 2}}, {});
  packed[2].bytes.clear();  // no lines for the header
  EXPECT_EQ(PlanPacket(packed, {1, 1, 2, 0}).kind, PacketPlan::kWhole);
}

TEST(PacketPlanTest, SenderFilesReadBack) {
  EXPECT_EQ(SenderText({21, 1, 100, 0}), "21:1/100\r\n");
  EXPECT_EQ(SenderText({2, 250, 10, 3}), "2:250/10.3\r\n");
  for (FidoAddress a :
       {FidoAddress{21, 1, 100, 0}, FidoAddress{2, 250, 10, 3}}) {
    std::string text = SenderText(a);
    EXPECT_EQ(ParseSender(std::vector<std::uint8_t>(text.begin(), text.end())),
              a);
  }
  std::string junk = "not an address";
  EXPECT_FALSE(
      ParseSender(std::vector<std::uint8_t>(junk.begin(), junk.end())));
  QueuedFrom q{QueuedFrom::kSignature, 70000, {2, 250, 10, 3}};
  std::vector<std::uint8_t> bytes = EncodeQueuedFrom(q);
  ASSERT_EQ(bytes.size(), kQueuedFromSize);
  bytes.push_back(7);  // a record cut short
  EXPECT_EQ(DecodeQueuedFrom(bytes), std::vector<QueuedFrom>{q});
}

}  // namespace
}  // namespace murivane::mailer
