#include "wall/sysop/ibbs_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace murivane::wall {
namespace {

using store::NetAddress;

TEST(IbbsConfig, NetAddresses) {
  struct Case {
    std::string text;
    std::optional<NetAddress> address;
  };
  const std::vector<Case> cases = {
      {"1:234/56", NetAddress{1, 234, 56}},
      {"1:234/56.7", NetAddress{1, 234, 56}},  // the point is not kept
      {"1:234/56.", NetAddress{1, 234, 56}},
      {"0:0/0", NetAddress{0, 0, 0}},
      {"32767:1/2", NetAddress{32767, 1, 2}},
      // Blanks around the numbers are trimmed.
      {" 1 : 234 / 56 ", NetAddress{1, 234, 56}},
      {"2:5020/1042.3 ", NetAddress{2, 5020, 1042}},
      // A separator is missing.
      {"234/56", std::nullopt},
      {"1:234", std::nullopt},
      {"1/234:56", std::nullopt},
      {"", std::nullopt},
      // A part is not a number.
      {":234/56", std::nullopt},
      {"1:/56", std::nullopt},
      {"1:234/", std::nullopt},
      {"1:234/.7", std::nullopt},
      {"1:234/56@fidonet", std::nullopt},
      {"1:2 34/56", std::nullopt},
      {"x:234/56", std::nullopt},
      {"-1:234/56", std::nullopt},
      {"+1:234/56", std::nullopt},
      {"32768:1/2", std::nullopt},
      {"1:99999999999/2", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseNetAddress(c.text), c.address) << '"' << c.text << '"';
}

TEST(IbbsConfig, FirstTwoLines) {
  struct Case {
    std::string text;
    std::string name;
    std::optional<NetAddress> address;
  };
  const std::vector<Case> cases = {
      {"Rock BBS\r\n1:234/56.7\r\nC:\\NETMAIL\r\n", "Rock BBS",
       NetAddress{1, 234, 56}},
      {"Rock BBS\n3:1/2", "Rock BBS", NetAddress{3, 1, 2}},
      {"Rock BBS\r\n234/56\r\n", "Rock BBS", std::nullopt},
      {"Only a name", "Only a name", std::nullopt},
      {"", "", std::nullopt},
      // A Ctrl-Z ends the text.
      {"Rock\x1A\r\n1:2/3\r\n", "Rock", std::nullopt},
      {"Rock\r\n1:2/3\x1A", "Rock", NetAddress{1, 2, 3}},
  };
  for (const Case& c : cases) {
    const EchoIdentity identity = ParseEchoIdentity(c.text);
    EXPECT_EQ(identity.bbsName, c.name) << c.text;
    EXPECT_EQ(identity.address, c.address) << c.text;
  }
}

TEST(IbbsConfig, ReadsTheFileInAnyCase) {
  testing::TempDir tmp;
  EXPECT_FALSE(ReadIbbsConfig(tmp.path()));
  testing::WriteText(tmp / "ibbs.cfg", "Rock\r\n1:2/3\r\n");
  EXPECT_EQ(ReadIbbsConfig(tmp.path()), "Rock\r\n1:2/3\r\n");
  // A directory of that name is no configuration.
  testing::TempDir other;
  std::filesystem::create_directory(other / "IBBS.CFG");
  EXPECT_FALSE(ReadIbbsConfig(other.path()));
}

}  // namespace
}  // namespace murivane::wall
