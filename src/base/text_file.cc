#include "base/text_file.h"

#include <fcntl.h>

#include <cerrno>

#include "base/file.h"
#include "base/io_result.h"

namespace murivane::base {

std::vector<std::string> SplitTextLines(std::string_view text) {
  if (std::size_t eof = text.find('\x1A'); eof != std::string_view::npos)
    text = text.substr(0, eof);
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kMaxLineLength));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> ReadWholeText(const std::filesystem::path& path,
                                         int& result) {
  auto [file, r] = base::File::Open(path, O_RDONLY);
  result = r;
  if (r != base::kIoOk) return std::nullopt;
  std::string text;
  std::uint8_t buffer[4096];
  for (std::uint64_t at = 0;;) {
    ssize_t n = base::ReadSome(file.fd(), at, buffer);
    if (n < 0) {
      result = base::IoResultFromErrno(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer),
                static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return text;
}

}  // namespace murivane::base
