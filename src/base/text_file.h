// Reading text files whole and as lines (the mail handler's IBBS.CFG and
// ROUTE.CFG among them).
//
// Lines end with CR LF (as written on DOS) or LF; a DOS end-of-file mark
// (Ctrl-Z) ends the text; a line is kept up to 255 characters, as the
// strings that hold it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::base {

inline constexpr std::size_t kMaxLineLength = 255;

std::vector<std::string> SplitTextLines(std::string_view text);

// The whole file; none when it cannot be read, the I/O result is put in
// `result`.
std::optional<std::string> ReadWholeText(const std::filesystem::path& path,
                                         int& result);

}  // namespace murivane::base
