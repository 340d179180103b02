#include "base/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io_result.h"
#include "testing/temp_dir.h"

namespace murivane::base {
namespace {

TEST(TextFileTest, SplitsLinesAsDosAndLinuxWriteThem) {
  const std::string longLine(300, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"a\r\n\r\n\nb", {"a", "", "", "b"}},
      {"a CR\rinside\r\n", {"a CR\rinside"}},
      {std::string("kept\r\n\x1A") + "after the mark\r\n", {"kept"}},
      {"\x1A", {}},
      {longLine + "\r\nnext", {longLine.substr(0, kMaxLineLength), "next"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

TEST(TextFileTest, ReadsAWholeFileOrSaysWhyNot) {
  testing::TempDir tmp;
  std::string bytes(10000, 'a');
  bytes += std::string("\0\x1A\xFF\r\n", 5);
  testing::WriteText(tmp / "big.txt", bytes);
  int result = -1;
  EXPECT_EQ(ReadWholeText(tmp / "big.txt", result), bytes);
  EXPECT_EQ(result, kIoOk);

  EXPECT_EQ(ReadWholeText(tmp / "missing.txt", result), std::nullopt);
  EXPECT_EQ(result, kIoFileNotFound);

  std::filesystem::create_directory(tmp / "dir");
  EXPECT_EQ(ReadWholeText(tmp / "dir", result), std::nullopt);
  EXPECT_NE(result, kIoOk);
}

}  // namespace
}  // namespace murivane::base
