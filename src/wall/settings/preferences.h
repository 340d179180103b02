// The caller's preferences: the three command keys of the graffiti editor,
// the default colours that new graffiti start with, and whether the wall
// shows post dates and where InterBBS posts came from. Every change goes
// straight into the caller's record; it reaches Users.Dat when the session
// ends.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/door_kit.h"
#include "store/records.h"

namespace murivane::wall {

// A colour's name (by its low four bits: a damaged record's colour is named
// as the colour it is drawn in), padded to 12 characters so that a new
// name covers the old.
std::string PaddedColourName(int colour);

// What ChooseDefaultColour gives when the caller pressed ESC.
inline constexpr int kNoColourChosen = 100;

// Runs the preferences screen until the caller presses Q. The dates option
// is offered when the settings allow dates, the net-address option when
// echoing is on.
void UserPreferences(doorkit::DoorKit& kit, store::UserRecord& user,
                     const store::SystemSettings& settings);

// Lists the colours with their letters and reads one (A..P foreground,
// A..H background); kNoColourChosen for ESC.
int ChooseDefaultColour(doorkit::DoorKit& kit, bool foreground);

// The options as plain lines, for sessions without cursor addressing; shown
// again after every change there.
void ShowPreferencesList(doorkit::DoorKit& kit, const store::UserRecord& user,
                         const store::SystemSettings& settings);

}  // namespace murivane::wall
