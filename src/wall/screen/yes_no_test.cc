#include "wall/screen/yes_no.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/testing/test_caller.h"

namespace murivane::wall {
namespace {

using doorkit::testing::TestCaller;

TEST(YesNoTest, EnterAndSpaceTakeTheDefault) {
  struct Case {
    std::string key;
    bool byDefault;
    bool yes;
  };
  for (const Case& c : {Case{"\r", true, true}, Case{" ", true, true},
                        Case{"n", true, false}, Case{"\r", false, false},
                        Case{" ", false, false}, Case{"y", false, true}}) {
    TestCaller caller;
    caller.Type(c.key);
    EXPECT_EQ(AskYesNo(caller.door(), 4, "Sure(Y/n)? ", c.byDefault), c.yes)
        << int(c.key[0]) << " default " << c.byDefault;
  }
}

}  // namespace
}  // namespace murivane::wall
