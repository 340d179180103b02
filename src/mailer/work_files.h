// The data files in Outfiles and Infiles, and the packets in the inbound.
//
// A data file is a regular file whose name ends with ".DAT" (any case) and
// does not begin with "."; files whose name ends with the packet extension
// are packets and are left alone even when the extension is DAT.
//
// A packet in the inbound is a regular file named "*." + extension (any
// case); binkd renames a received file whose name is taken to NAME.1,
// NAME.2, ..., so "*." + extension + "." + digits are packets too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::mailer {

// The data files' names, sorted.
std::vector<std::string> ListDataFiles(const std::filesystem::path& dir,
                                       std::string_view extension);

// Removes the data files; a failure is a run-time error.
void DeleteDataFiles(const std::filesystem::path& dir,
                     std::string_view extension);

bool IsPacketName(std::string_view name, std::string_view extension);

// The packets' paths, sorted by name (a renamed one after its original).
std::vector<std::filesystem::path> FindPackets(
    const std::filesystem::path& inbound, std::string_view extension);

}  // namespace murivane::mailer
