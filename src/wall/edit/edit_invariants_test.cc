// Random key sequences on the editor model: after every key the buffer
// rules hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doorkit/scan_codes.h"
#include "wall/edit/edit_buffer.h"
#include "wall/testing/edit_test_keys.h"

namespace murivane::wall {
namespace {

void ExpectRules(const EditBuffer& b) {
  const EditorState& s = b.state();
  ASSERT_GE(s.row, 1);
  ASSERT_LE(s.row, s.maxLines);
  const int len = static_cast<int>(b.Text(s.row).size());
  ASSERT_GE(s.col, 1);
  ASSERT_LE(s.col, len + 1);
  if (s.row == s.maxLines) {
    ASSERT_LE(s.col, s.width - 2);
  }
  ASSERT_FALSE(b.Colours(1).empty());
  ASSERT_NE(static_cast<std::uint8_t>(b.Colours(1)[0]), store::kKeepColour);
  for (int r = 1; r <= s.maxLines + 1; ++r) {
    const std::size_t text = b.Text(r).size();
    const std::size_t colours = b.Colours(r).size();
    ASSERT_TRUE(colours == text || colours == text + 1) << "line " << r;
    ASSERT_LE(static_cast<int>(text), s.width) << "line " << r;
  }
  ASSERT_LE(static_cast<int>(b.Text(s.maxLines).size()), s.width - 2);
  ASSERT_TRUE(b.Text(s.maxLines + 1).empty());
}

// One caller key, with the key a prefix or picker reads after it.
std::string RandomKey(std::mt19937& random) {
  namespace scan = doorkit::scan;
  static const std::string kControls = {testing::CtrlKey('E'),
                                        testing::CtrlKey('X'),
                                        testing::CtrlKey('S'),
                                        testing::CtrlKey('D'),
                                        testing::CtrlKey('A'),
                                        testing::CtrlKey('F'),
                                        testing::CtrlKey('V'),
                                        testing::CtrlKey('G'),
                                        testing::CtrlKey('R'),
                                        testing::CtrlKey('C'),
                                        testing::CtrlKey('Y'),
                                        testing::CtrlKey('T'),
                                        testing::CtrlKey('N'),
                                        '\b',
                                        '\b',
                                        '\r'};
  static const std::vector<std::uint8_t> kScans = {
      scan::kUp,       scan::kDown,      scan::kLeft,     scan::kRight,
      scan::kHome,     scan::kEnd,       scan::kIns,      scan::kDel,
      scan::kCtrlLeft, scan::kCtrlRight, scan::kCtrlHome, scan::kCtrlEnd};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  switch (pick(10)) {
    case 0:
      return std::string(1, kControls[pick(kControls.size())]);
    case 1:
      return std::string{'\0', static_cast<char>(kScans[pick(kScans.size())])};
    case 2:
      return std::string{testing::CtrlKey('Q'), "QZSDRCa"[pick(7)]};
    case 3:
      return std::string{"~|\\"[pick(3)], static_cast<char>('A' + pick(8))};
    case 4:
      return " ,.";
    default:
      return std::string(1, static_cast<char>("abcdefgh 1234./"[pick(15)]));
  }
}

TEST(EditInvariants, HoldAfterEveryRandomKey) {
  struct Form {
    int width;
    int maxLines;
  };
  std::mt19937 random(1996);
  for (Form form :
       {Form{77, 1}, Form{77, 2}, Form{77, 5}, Form{77, 20}, Form{30, 1}}) {
    for (int run = 0; run < 40; ++run) {
      EditBuffer buffer(form.width, form.maxLines, 0x0E);
      buffer.Start();
      for (int k = 0; k < 600; ++k) {
        std::string key = RandomKey(random);
        testing::RunKeys(buffer, key);
        ASSERT_NO_FATAL_FAILURE(ExpectRules(buffer))
            << "width " << form.width << " lines " << form.maxLines << " run "
            << run << " key " << k;
        if (buffer.state().outcome != EditOutcome::kEditing) break;
      }
    }
  }
}

}  // namespace
}  // namespace murivane::wall
