// Parses arbitrary bytes as BadWord.TXT and filters a line with the result.
// The filter must end, never lengthen a line, and keep one colour byte per
// character when the line had them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/bad_words.h"

using namespace murivane::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t split = text.find('\0');
  std::string_view file = text.substr(0, split);
  std::string line = split == std::string_view::npos
                         ? std::string(file.substr(0, 80))
                         : std::string(text.substr(split + 1, 80));
  std::vector<BadWordEntry> list = ParseBadWords(file);
  for (const BadWordEntry& e : list)
    if (e.word.size() > 15 || e.replacement.size() > e.word.size())
      std::abort();
  PostLine post{line, std::string(line.size(), '\x07')};
  unsigned seed = 1;
  FilterBadWords(std::span(&post, 1), list, [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  });
  if (post.text.size() > line.size() || post.colours.size() != post.text.size())
    std::abort();
  return 0;
}
