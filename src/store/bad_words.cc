#include "store/bad_words.h"

#include <memory>
#include <random>

#include "base/pstring.h"
#include "base/upper_case.h"

namespace murivane::store {
namespace {

constexpr std::size_t kWordLength = 15;
constexpr std::size_t kTextLineLength = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// The replacement written in the case of the line it replaces.
std::string InLineCase(std::string_view replacement, std::string_view text,
                       std::size_t at) {
  std::string out(replacement);
  for (std::size_t k = 0; k < out.size(); ++k) {
    std::size_t i = at + k;
    if (i < text.size() && IsLower(text[i]) && IsUpper(out[k]))
      out[k] = static_cast<char>(out[k] + 32);
  }
  return out;
}

// Symbols for a word without replacement, no two equal ones side by side.
std::string Fillers(std::size_t count, int before, const RandomSource& random) {
  std::string out;
  int previous = before;
  for (std::size_t k = 0; k < count; ++k) {
    char symbol;
    do {
      symbol =
          kFillerSymbols[random(static_cast<unsigned>(kFillerSymbols.size()))];
    } while (symbol == previous);
    out.push_back(symbol);
    previous = static_cast<unsigned char>(symbol);
  }
  return out;
}

void FilterLine(PostLine& line, const BadWordEntry& entry,
                const RandomSource& random) {
  if (entry.word.empty()) return;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = base::UpperCase(line.text).find(entry.word, from);
    if (at == std::string::npos) return;
    std::size_t after = at + entry.word.size();
    int before = at > 0 ? static_cast<unsigned char>(line.text[at - 1]) : -1;
    std::string start = line.text.substr(0, at) +
                        (entry.replacement.empty()
                             ? Fillers(entry.word.size(), before, random)
                             : InLineCase(entry.replacement, line.text, at));
    std::string colours =
        line.colours.substr(0, std::min(start.size(), line.colours.size()));
    if (after < line.colours.size()) colours += line.colours.substr(after);
    line.text = start + line.text.substr(after);
    line.colours = std::move(colours);
    from = start.size();
  }
}

}  // namespace

std::optional<BadWordEntry> ParseBadWordLine(std::string_view line) {
  line = SkipBlanks(line);
  if (line.empty() || line.front() == ';') return std::nullopt;
  std::size_t blank = 0;
  while (blank < line.size() && !IsBlank(line[blank])) ++blank;
  std::string_view word = line.substr(0, blank);
  std::string_view replacement =
      blank < line.size() ? SkipBlanks(line.substr(blank + 1)) : "";
  BadWordEntry entry;
  entry.word = base::UpperCase(base::CutTo(word, kWordLength));
  entry.replacement =
      base::UpperCase(base::CutTo(replacement, entry.word.size()));
  return entry;
}

std::vector<BadWordEntry> ParseBadWords(std::string_view text) {
  if (std::size_t eof = text.find('\x1A'); eof != std::string_view::npos)
    text = text.substr(0, eof);
  std::vector<BadWordEntry> list;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? "" : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, std::min(line.size(), kTextLineLength));
    if (auto entry = ParseBadWordLine(line)) list.push_back(*entry);
  }
  return list;
}

void FilterBadWords(std::span<PostLine> lines,
                    const std::vector<BadWordEntry>& list,
                    const RandomSource& random) {
  for (PostLine& line : lines)
    for (const BadWordEntry& entry : list) FilterLine(line, entry, random);
}

RandomSource SystemRandom() {
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine](unsigned bound) {
    return std::uniform_int_distribution<unsigned>(0, bound - 1)(*engine);
  };
}

}  // namespace murivane::store
