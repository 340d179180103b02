// The web page and the JSON feed of an export run, fed the very rows the
// bulletins get, so that every output shows the same posts in the same order
// and every character in the colour the ANSI bulletin gives it. Pure: the
// writers hand their bytes to their sinks.
#pragma once

#include <string>
#include <string_view>

#include "export/colour_runs.h"
#include "export/export_rows.h"
#include "export/json_feed.h"
#include "export/web_page.h"

namespace murivane::exporter {

// The page's title: the BBS's name, then the program's title.
std::string PageTitle(const store::SystemSettings& settings,
                      std::string_view programTitle);

class WebOutputs {
 public:
  // Either writer may be null.
  WebOutputs(WebPageWriter* page, FeedWriter* feed, const wall::WallLists& wall)
      : page_(page), feed_(feed), wall_(wall) {}

  // The bulletins' heading: the title in light cyan, the bar row in white.
  void Heading(std::string_view title);
  void Row(const ExportRow& row);
  void Finish();

 private:
  void StartBlock(const store::PostHeader* post);

  WebPageWriter* page_;
  FeedWriter* feed_;
  const wall::WallLists& wall_;
  ColourTracker colours_;
  ColourRuns line_;  // kept for its capacity
  bool inBlock_ = false;
  const store::PostHeader* post_ = nullptr;
};

}  // namespace murivane::exporter
