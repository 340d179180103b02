#include "export/web_export.h"

namespace murivane::exporter {
namespace {

constexpr std::string_view kIndent = "  ";

}  // namespace

std::string PageTitle(const store::SystemSettings& settings,
                      std::string_view programTitle) {
  const std::string& name = settings.ownSignature.bbsName;
  if (name.empty()) return std::string(programTitle);
  return name + " - " + std::string(programTitle);
}

void WebOutputs::Heading(std::string_view title) {
  // The heading sets the colour in effect for the first post, so it goes
  // through the same tracker even when there is no page.
  ColourRuns titleRow, barRow;
  colours_.Add(title, "\x0B", titleRow);
  colours_.Add(std::string(79, '\xC4'), "\x0F", barRow);
  if (!page_) return;
  page_->BeginBlock("heading");
  page_->Row(titleRow);
  page_->Row(barRow);
  page_->EndBlock();
}

void WebOutputs::Row(const ExportRow& row) {
  if (!inBlock_ || row.post != post_) StartBlock(row.post);
  // The screens write the indent in the colour in effect; the feed's lines
  // have none.
  Colour before = colours_.current();
  line_.clear();
  colours_.Add(row.line.text, row.line.colours, line_);
  if (page_) page_->Row(line_, row.footer ? "" : kIndent, before);
  if (feed_ && row.post) {
    if (row.footer)
      feed_->Footer(line_);
    else
      feed_->Line(line_);
  }
}

void WebOutputs::Finish() {
  if (page_) {
    if (inBlock_) page_->EndBlock();
    page_->Finish();
  }
  if (feed_) feed_->Finish();
}

void WebOutputs::StartBlock(const store::PostHeader* post) {
  if (page_) {
    if (inBlock_) page_->EndBlock();
    page_->BeginBlock(post ? "post" : "empty");
  }
  if (feed_ && post) feed_->BeginPost(FactsOf(*post, wall_));
  inBlock_ = true;
  post_ = post;
}

}  // namespace murivane::exporter
