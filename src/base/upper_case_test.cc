#include "base/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace murivane::base {
namespace {

TEST(UpperCaseTest, OnlyAsciiLettersChange) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"binkley 1:234/56", "BINKLEY 1:234/56"},
      {"MiXeD", "MIXED"},
      {"`az{", "`AZ{"},                          // the neighbours of a..z stay
      {"\x81\x84\xA4\xE1", "\x81\x84\xA4\xE1"},  // CP437 letters stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(UpperCase(text), upper);
}

}  // namespace
}  // namespace murivane::base
