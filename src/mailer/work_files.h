// The data files in Outfiles and Infiles, and the packets in the inbound.
//
// Data files are known by their names (any case): the queue's copies that
// the door and a hub write into Outfiles, and the files a packet holds as
// they are unpacked into Infiles. Packets are told apart from them by name
// too, never by the extension alone, so that every packet extension works,
// DAT included: a packet made here is "MR" and six digits, then "." and the
// extension.
//
// A packet in the inbound is a regular file named "*." + extension (any
// case); binkd renames a received file whose name is taken to NAME.1,
// NAME.2, ..., so "*." + extension + "." + digits are packets too.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::mailer {

// The names of the data files, as the door writes them into Outfiles; and
// the files of mailer/senders.h, which name who sent a packet (in Infiles)
// and whose packets brought what a hub queued (in Outfiles).
inline constexpr std::array<std::string_view, 7> kDataFileNames = {
    "MSGTXT.DAT", "Msgs.dat",    "USERS.DAT", "DUPE.DAT",
    "SIG.DAT",    "SENDERS.DAT", "SENDER.DAT"};

bool IsDataFileName(std::string_view name);

// The data files' names as they are spelled in `dir`, sorted.
std::vector<std::string> ListDataFiles(const std::filesystem::path& dir);

// Removes the data files; a failure is a run-time error.
void DeleteDataFiles(const std::filesystem::path& dir);

bool IsPacketName(std::string_view name, std::string_view extension);

// The packets' paths, sorted by name (a renamed one after its original).
std::vector<std::filesystem::path> FindPackets(
    const std::filesystem::path& inbound, std::string_view extension);

}  // namespace murivane::mailer
