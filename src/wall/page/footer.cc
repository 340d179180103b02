#include "wall/page/footer.h"

#include <algorithm>

#include "base/terminal_text.h"

namespace murivane::wall {
namespace {

constexpr char kKeep = static_cast<char>(store::kKeepColour);
constexpr char kBar = '\xC4';
constexpr std::size_t kFooterWidth = 75;
constexpr std::size_t kRowWidth = 80;

struct Part {
  std::string text, colours;
  void Add(const std::string& t, const std::string& c) {
    text += t;
    colours += FitColours(c, t.size());
  }
};

// Colour bytes: `first` on the first character, keep-colour on the rest.
std::string Leading(char first, std::size_t length) {
  if (length == 0) return {};
  return first + std::string(length - 1, kKeep);
}

void AddRealName(Part& p, const store::UserRecord& author) {
  std::string text = author.name + " aka ";
  std::string colours = Leading('\x0E', text.size());
  colours[text.size() - 5] = '\x05';
  p.Add(text, colours);
}

void AddOrigin(Part& p, const ShownOrigin& origin) {
  if (origin.signature != nullptr) {
    p.Add(" @ ", "\x01\xFF\xFF");
    p.Add(origin.signature->bbsName, origin.signature->bbsNameColours);
    return;
  }
  std::string text = " @ " + AddressText(origin.address);
  p.Add(text, Leading('\x01', text.size()));
}

void AddDate(Part& p, const store::StoredDate& date) {
  std::string text = " on " + ShortDateText(date);
  std::string colours = Leading('\x01', text.size());
  colours[3] = '\x0F';
  p.Add(text, colours);
}

}  // namespace

std::string ShortDateText(const store::StoredDate& date) {
  return std::to_string(date.month) + "/" + std::to_string(date.day) + "/" +
         std::to_string(date.year % 100);
}

std::string AddressText(const store::NetAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) +
         "/" + std::to_string(address.node);
}

std::string FitColours(std::string colours, std::size_t length) {
  colours.resize(length, kKeep);
  return colours;
}

FooterRules RulesForViewer(const store::SystemSettings& settings,
                           const store::UserRecord& viewer) {
  return {viewer.access == store::kSysop && settings.showRealNames == 1,
          settings.echoOn == 1 && viewer.showAddress == 1,
          settings.showDates == 1 && viewer.showDates == 1};
}

FooterRules RulesForExport(const store::SystemSettings& settings) {
  return {false, settings.echoOn == 1, settings.showDates == 1};
}

std::optional<ShownOrigin> OriginShown(const store::PostHeader& post,
                                       const WallLists& wall,
                                       const FooterRules& rules) {
  if (!rules.address ||
      store::SameAddress(wall.settings.ownSignature.address, post.origin))
    return std::nullopt;
  ShownOrigin shown{post.origin};
  for (const store::BbsSignature& sig : wall.signatures) {
    if (store::SameAddress(sig.address, post.origin)) {
      shown.signature = &sig;
      break;
    }
  }
  return shown;
}

store::PostLine FrameFooter(std::string text, std::string colours) {
  text = "\xAF " + text;
  if (text.size() < kFooterWidth) {
    std::size_t bars = kFooterWidth - text.size();
    text.insert(0, bars, kBar);
    colours.insert(0, bars, kKeep);
  }
  colours.insert(0, "\x0F\xFF");
  text += " \xAE\xC4\xC4";
  colours += "\x0F\xFF\xFF\xFF";
  text.resize(std::min(text.size(), kRowWidth));
  colours.resize(std::min(colours.size(), kRowWidth));
  return {text, colours};
}

// An author outside the user list (a damaged file) is shown as "Unknown".
store::PostLine FooterRow(const store::PostHeader& post, const WallLists& wall,
                          const FooterRules& rules) {
  const store::UserRecord* author = nullptr;
  if (post.author >= 1 &&
      static_cast<std::size_t>(post.author) <= wall.users.size())
    author = &wall.users[static_cast<std::size_t>(post.author - 1)];
  Part p;
  if (rules.realNames && author != nullptr) AddRealName(p, *author);
  if (post.anonymous != 0)
    p.Add("Anonymous", Leading('\x0C', 9));
  else if (author != nullptr)
    p.Add(author->signature, author->signatureColours);
  else
    p.Add("Unknown", Leading('\x07', 7));
  if (std::optional<ShownOrigin> origin = OriginShown(post, wall, rules))
    AddOrigin(p, *origin);
  if (rules.dates) AddDate(p, post.date);
  // Names and BBS names come from data files and other BBSs.
  return FrameFooter(base::WithoutTerminalControls(p.text), p.colours);
}

}  // namespace murivane::wall
