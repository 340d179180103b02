// The footer row under each post on the wall: a white line of horizontal
// bars, "» ", the author's signature in its own colours, where the post came
// from and when, and " «──". Rows are coloured text: a text and one colour
// byte per character (background * 16 + foreground, 0xFF = keep colour).
#pragma once

#include <optional>
#include <string>

#include "store/records.h"
#include "store/wall_data.h"

namespace murivane::wall {

// The parts of the wall a page is built from.
struct WallLists {
  const store::SystemSettings& settings;
  const store::UserList& users;
  const store::PostList& posts;
  const store::SignatureList& signatures;
};

// What a footer shows, decided by the settings and the one who looks.
struct FooterRules {
  bool realNames = false;  // the author's real name and " aka "
  bool address = false;    // " @ " and the BBS a post came from
  bool dates = false;      // " on " and the date
};

FooterRules RulesForViewer(const store::SystemSettings& settings,
                           const store::UserRecord& viewer);
// The exported bulletins have no viewer: never real names, the settings'
// own address and date rules.
FooterRules RulesForExport(const store::SystemSettings& settings);

// Where a post came from, as its footer row names it after " @ ": its
// address, and the BBS Sig.Dat names for it (none when Sig.Dat does not
// know it, and the address is shown).
struct ShownOrigin {
  store::NetAddress address;
  const store::BbsSignature* signature = nullptr;
};

// None when the rules hide origins, when the post was written here, or when
// this BBS has no address (nothing then tells here from elsewhere).
std::optional<ShownOrigin> OriginShown(const store::PostHeader& post,
                                       const WallLists& wall,
                                       const FooterRules& rules);

// Steps common to every footer: bars in front up to 75 characters, "» "
// before the name part, " «──" behind it, cut to 80.
store::PostLine FrameFooter(std::string text, std::string colours);

// The names in it have their terminal controls blanked.
store::PostLine FooterRow(const store::PostHeader& post, const WallLists& wall,
                          const FooterRules& rules);

// A date as month/day/year with the year's last two digits (7/4/96), and
// a net address as zone:net/node, as the wall shows them.
std::string ShortDateText(const store::StoredDate& date);
std::string AddressText(const store::NetAddress& address);

// `colours` made exactly `length` long: cut, or continued with keep-colour
// bytes.
std::string FitColours(std::string colours, std::size_t length);

}  // namespace murivane::wall
