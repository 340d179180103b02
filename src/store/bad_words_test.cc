#include "store/bad_words.h"

#include <gtest/gtest.h>

namespace murivane::store {
namespace {

TEST(BadWords, ParsesLines) {
  struct Case {
    std::string line;
    std::optional<BadWordEntry> entry;
  };
  const Case cases[] = {
      {"  darn   d*rn", BadWordEntry{"DARN", "D*RN"}},
      {"heck", BadWordEntry{"HECK", ""}},
      {"gosh goodness", BadWordEntry{"GOSH", "GOOD"}},
      {"   ", std::nullopt},
      {";comment here", std::nullopt},
      {"  ;indented comment", std::nullopt},
      {"", std::nullopt},
      {"supercalifragilistic x", BadWordEntry{"SUPERCALIFRAGIL", "X"}},
      {"\tdang\tdxng", BadWordEntry{"DANG", "DXNG"}},
      {"h\x84llo h\x84LLO", BadWordEntry{"H\x84LLO", "H\x84LLO"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseBadWordLine(c.line), c.entry) << c.line;
}

TEST(BadWords, ParsesAFileWithDosLineEndsAndEndMark) {
  std::string text = "darn d*rn\r\n; note\r\n\r\nheck\r\n\x1Aignored\r\n";
  text += std::string(300, 'z') + "\n";
  std::vector<BadWordEntry> list = ParseBadWords(text);
  EXPECT_EQ(list, (std::vector<BadWordEntry>{{"DARN", "D*RN"}, {"HECK", ""}}));
  EXPECT_EQ(ParseBadWords("a\nb").size(), 2u);  // no line end at the end
}

// Returns the symbols in order, so the fillers can be predicted.
RandomSource Counting() {
  auto next = std::make_shared<unsigned>(0);
  return [next](unsigned bound) { return (*next)++ % bound; };
}

PostLine Line(std::string text) {
  std::string colours;
  for (std::size_t i = 0; i < text.size(); ++i)
    colours.push_back(static_cast<char>(i + 1));
  return {std::move(text), std::move(colours)};
}

TEST(BadWords, FiltersInTheLinesCaseAndKeepsColours) {
  struct Case {
    std::vector<BadWordEntry> list;
    std::string in, out;
  };
  const Case cases[] = {
      {{{"DARN", "D*RN"}}, "Darn it", "D*rn it"},
      {{{"DARN", "D*RN"}}, "DARN", "D*RN"},
      {{{"ASS", "A**"}}, "CLASS act", "CLA** act"},
      {{{"GOSH", "GOOD"}}, "Oh gosh!", "Oh good!"},
      {{{"DAMN", "D"}}, "damn you", "d you"},
      {{{"DARN", "D*RN"}}, "darn, DARN, dArN", "d*rn, D*RN, d*rN"},
      {{{"FOO", "BAR"}, {"BAR", "BAZ"}}, "foo", "baz"},
      {{{"NO", "NO"}}, "no no NO", "no no NO"},  // holds its own word
      {{{"AB", "AB"}}, "aaabbb", "aaabbb"},
      {{}, "untouched", "untouched"},
  };
  for (const Case& c : cases) {
    PostLine line = Line(c.in);
    FilterBadWords(std::span(&line, 1), c.list, Counting());
    EXPECT_EQ(line.text, c.out) << c.in;
    EXPECT_EQ(line.colours.size(), line.text.size()) << c.in;
  }
  PostLine shorter = Line("damn you");
  FilterBadWords(std::span(&shorter, 1), {{"DAMN", "D"}}, Counting());
  // "d" keeps the first colour, " you" keeps its own colours 5..8.
  EXPECT_EQ(shorter.colours, std::string("\x01\x05\x06\x07\x08"));
}

TEST(BadWords, WordsWithoutReplacementBecomeDistinctSymbols) {
  // A source that keeps offering the same symbol must be asked again.
  auto stuck = std::make_shared<int>(0);
  RandomSource sticky = [stuck](unsigned) {
    return (*stuck)++ % 4 < 2 ? 0u : 1u;
  };
  PostLine line = Line("!heck heck");
  FilterBadWords(std::span(&line, 1), {{"HECK", ""}}, sticky);
  ASSERT_EQ(line.text.size(), 10u);
  EXPECT_EQ(line.colours, Line("!heck heck").colours);
  EXPECT_EQ(line.text[5], ' ');
  // Each symbol differs from the character written before it, the first
  // one from the character in front of the word.
  for (std::size_t i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    EXPECT_NE(line.text[i], line.text[i - 1]) << line.text;
    EXPECT_NE(kFillerSymbols.find(line.text[i]), std::string::npos);
  }
}

TEST(BadWords, ColourStringShorterThanTextDoesNotBreak) {
  PostLine line{"oh heck no", "\x01\x02"};
  FilterBadWords(std::span(&line, 1), {{"HECK", "DARN"}}, Counting());
  EXPECT_EQ(line.text, "oh darn no");
  EXPECT_EQ(line.colours, "\x01\x02");
}

}  // namespace
}  // namespace murivane::store
