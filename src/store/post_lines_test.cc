#include "store/post_lines.h"

#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class PostLinesTest : public WallFixture {};

TEST_F(PostLinesTest, ReadsByNumberAndOutsideTheFileReadsEmpty) {
  Write(names::kMsgTxt, Lines("t", 3));
  PostLineReader reader(dir, OpenKind::kMustExist);
  EXPECT_EQ(reader.count(), 3);
  EXPECT_EQ(reader.Read(2).text, "t 2");
  for (int n : {0, -5, 4, 32767}) EXPECT_EQ(reader.Read(n), PostLine{}) << n;
}

TEST_F(PostLinesTest, MissingFileReadsEmptyOrEndsTheProgram) {
  PostLineReader none(dir, OpenKind::kOpen);
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.Read(1), PostLine{});
  EXPECT_THROW(PostLineReader(dir, OpenKind::kMustExist), base::ProgramExit);
}

}  // namespace
}  // namespace murivane::store
