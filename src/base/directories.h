// Directories the programs make for themselves: the door directory's
// Infiles and Outfiles, the mailer's netmail and inbound paths. A directory
// that cannot be made is left missing without a message; the first file
// operation in it reports the failure with the file's name.
#pragma once

#include <filesystem>
#include <string_view>

namespace murivane::base {

// Whether `path` is a directory (or a link to one).
bool IsDirectory(const std::filesystem::path& path);

// Makes every missing level of `path`.
void MakeDirectories(const std::filesystem::path& path);

// The subdirectory `name` of `dir`, matched without regard to case as DOS
// names are; made under `name` as spelled when there is none. Returns its
// path.
std::filesystem::path MakeSubdirectory(const std::filesystem::path& dir,
                                       std::string_view name);

}  // namespace murivane::base
