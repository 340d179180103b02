// The data files of the door directory under their canonical spellings.
// Names are matched case-insensitively when opened (DOS names were), and
// new files are created with these spellings.
#pragma once

#include <string_view>

namespace murivane::store::names {

inline constexpr std::string_view kUsers = "Users.Dat";
inline constexpr std::string_view kMsgs = "Msgs.Dat";
inline constexpr std::string_view kMsgTxt = "MsgTxt.Dat";
inline constexpr std::string_view kSysInfo = "SysInfo.Dat";
inline constexpr std::string_view kSig = "Sig.Dat";
inline constexpr std::string_view kDupe = "Dupe.Dat";
inline constexpr std::string_view kInuse = "Inuse.Dat";
inline constexpr std::string_view kMaint = "Maint.Dat";
inline constexpr std::string_view kBadWord = "BadWord.TXT";
// The door's opening screen, which the sysop supplies (a screen region
// file: four bytes of corners, then a character and an attribute per cell).
inline constexpr std::string_view kOpeningScreen = "OPENSCR.DAT";
// The posts the sysop changed, as they were (store/edited_posts.h).
inline constexpr std::string_view kEdits = "Edits.Dat";
// The locks and the journal of changes in progress (store/wall_lock.h,
// store/journal.h).
inline constexpr std::string_view kWallLock = "Wall.Lck";

inline constexpr std::string_view kOutfiles = "Outfiles";
inline constexpr std::string_view kInfiles = "Infiles";

// Copies queued for other BBSs, and those unpacked from them.
inline constexpr std::string_view kOutMsgTxt = "Outfiles/MSGTXT.DAT";
inline constexpr std::string_view kOutMsgs = "Outfiles/Msgs.dat";
inline constexpr std::string_view kOutUsers = "Outfiles/USERS.DAT";
inline constexpr std::string_view kOutDupe = "Outfiles/DUPE.DAT";
inline constexpr std::string_view kOutSig = "Outfiles/SIG.DAT";
// Whose packets brought what a hub queued (mailer/senders.h).
inline constexpr std::string_view kOutSenders = "Outfiles/SENDERS.DAT";
// The queue packed by murlink OUT, until it is sent to every destination:
// its name in Outfiles, and its path.
inline constexpr std::string_view kPackedQueueName = "TEMP.ZIP";
inline constexpr std::string_view kPackedQueue = "Outfiles/TEMP.ZIP";
inline constexpr std::string_view kInMsgTxt = "Infiles/MsgTxt.Dat";
inline constexpr std::string_view kInMsgs = "Infiles/Msgs.Dat";
inline constexpr std::string_view kInUsers = "Infiles/Users.Dat";
inline constexpr std::string_view kInDupe = "Infiles/Dupe.Dat";
inline constexpr std::string_view kInSig = "Infiles/SIG.DAT";

}  // namespace murivane::store::names
