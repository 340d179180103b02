#include "export/json_feed.h"

#include <array>
#include <cstdio>

#include "export/web_text.h"

namespace murivane::exporter {
namespace {

std::string IsoDate(const store::StoredDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{d.year},
                unsigned{d.month}, unsigned{d.day});
  return text;
}

bool HasAddress(const store::NetAddress& a) { return a.zone != -1; }

// What follows a run's text, for every colour pair, made once.
const std::string& RunTail(const Colour& c) {
  static const std::array<std::string, 16 * 8> tails = [] {
    std::array<std::string, 16 * 8> t;
    for (std::size_t back = 0; back < 8; ++back)
      for (std::size_t fore = 0; fore < 16; ++fore)
        t[back * 16 + fore] = "\",\"fore\":" + std::to_string(fore) +
                              ",\"back\":" + std::to_string(back) + "}";
    return t;
  }();
  return tails[static_cast<std::size_t>((c.back & 7) * 16 + (c.fore & 15))];
}

}  // namespace

// The author as the footer row names them. Where the post came from and
// when, as the exported footer row shows them; a post written here (no
// origin, or this BBS's own address) is from this BBS, when the wall tells
// origins at all.
PostFacts FactsOf(const store::PostHeader& post, const wall::WallLists& wall) {
  const wall::FooterRules rules = wall::RulesForExport(wall.settings);
  PostFacts facts;
  facts.anonymous = post.anonymous != 0;
  if (rules.dates) facts.date = post.date;
  if (facts.anonymous) {
    facts.author = "Anonymous";
  } else if (post.author >= 1 &&
             static_cast<std::size_t>(post.author) <= wall.users.size()) {
    facts.author =
        wall.users[static_cast<std::size_t>(post.author - 1)].signature;
  } else {
    facts.author = "Unknown";
  }
  const store::BbsSignature& own = wall.settings.ownSignature;
  if (std::optional<wall::ShownOrigin> shown =
          wall::OriginShown(post, wall, rules)) {
    facts.origin = shown->address;
    if (shown->signature != nullptr) facts.bbs = shown->signature->bbsName;
  } else if (rules.address &&
             (!HasAddress(post.origin) || post.origin == own.address)) {
    facts.bbs = own.bbsName;
  }
  return facts;
}

FeedWriter::FeedWriter(std::string_view title, const store::BbsSignature& own,
                       Sink sink)
    : sink_(std::move(sink)) {
  if (sink_) out_.reserve(kChunk + 4096);
  out_ += "{\"title\":";
  String(title);
  out_ += ",\n\"bbs\":{\"name\":";
  String(own.bbsName);
  out_ += ",\"address\":";
  if (HasAddress(own.address))
    String(wall::AddressText(own.address));
  else
    out_ += "null";
  out_ += "},\n\"posts\":[";
}

void FeedWriter::BeginPost(const PostFacts& facts) {
  out_ += firstPost_ ? "\n" : ",\n";
  firstPost_ = false;
  firstLine_ = true;
  out_ += "{\"author\":";
  String(facts.author);
  out_ += ",\"anonymous\":";
  out_ += facts.anonymous ? "true" : "false";
  out_ += ",\"bbs\":";
  if (facts.bbs)
    String(*facts.bbs);
  else
    out_ += "null";
  out_ += ",\"origin\":";
  if (facts.origin)
    String(wall::AddressText(*facts.origin));
  else
    out_ += "null";
  out_ += ",\"date\":";
  if (facts.date)
    String(IsoDate(*facts.date));
  else
    out_ += "null";
  out_ += ",\n \"lines\":[";
}

void FeedWriter::Line(const ColourRuns& runs) {
  out_ += firstLine_ ? "\n  " : ",\n  ";
  firstLine_ = false;
  Runs(runs);
}

void FeedWriter::Footer(const ColourRuns& runs) {
  out_ += "],\n \"footer\":";
  Runs(runs);
  out_ += "}";
  if (sink_ && out_.size() >= kChunk) {
    sink_(out_);
    out_.clear();
  }
}

void FeedWriter::Finish() {
  out_ += "]}\n";
  if (sink_) {
    sink_(out_);
    out_.clear();
  }
}

void FeedWriter::String(std::string_view cp437) {
  out_ += '"';
  AppendJsonText(out_, cp437);
  out_ += '"';
}

void FeedWriter::Runs(const ColourRuns& runs) {
  out_ += '[';
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) out_ += ',';
    out_ += "{\"text\":\"";
    AppendJsonText(out_, runs[i].text);
    out_ += RunTail(runs[i].colour);
  }
  out_ += ']';
}

}  // namespace murivane::exporter
