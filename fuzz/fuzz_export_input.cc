// The exporter's outside input: its command line (parameters separated by
// NUL bytes here) and the header and footer files it copies. Lines copied
// from a file never exceed 255 characters.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/export_options.h"
#include "export/screen_export.h"

using namespace murivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  exporter::ExportOptions options = exporter::ParseExportOptions(args);
  if (options.lastPosts < 0) std::abort();

  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("murivane-part-" + std::to_string(getpid()));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  std::optional<std::string> part = exporter::ReadScreenPart(file);
  std::filesystem::remove(file);
  if (!part) std::abort();
  std::size_t lineStart = 0;
  for (std::size_t at = part->find("\r\n"); at != std::string::npos;
       at = part->find("\r\n", lineStart)) {
    if (at - lineStart > 255 + 1) std::abort();  // a CR inside a line may stay
    lineStart = at + 2;
  }
  if (lineStart != part->size()) std::abort();
  return 0;
}
