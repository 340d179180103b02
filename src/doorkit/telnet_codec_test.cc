#include "doorkit/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murivane::doorkit {
namespace {

constexpr char kIac = '\xFF';
constexpr char kDont = '\xFE';
constexpr char kDo = '\xFD';
constexpr char kWont = '\xFC';
constexpr char kWill = '\xFB';
constexpr char kSb = '\xFA';
constexpr char kSe = '\xF0';
constexpr char kNop = '\xF1';
constexpr char kEc = '\xF7';
constexpr char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31,
               kLinemode = 34;

std::string Cmd(char verb, char option) { return {kIac, verb, option}; }

struct Received {
  std::string data, wire;
};

Received Feed(TelnetCodec& codec, const std::string& bytes) {
  Received r;
  codec.Receive(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                bytes.size(), r.data, r.wire);
  return r;
}

TEST(TelnetCodecTest, OffersAndAnswersWithoutLoops) {
  TelnetCodec codec;
  std::string offers;
  codec.Offer(offers);
  EXPECT_EQ(offers, Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kWill, kBinary) +
                        Cmd(kDo, kBinary));
  // The peer agrees to everything offered: nothing more is said.
  Received agreed = Feed(codec, Cmd(kDo, kEcho) + Cmd(kDo, kSga) +
                                    Cmd(kDo, kBinary) + Cmd(kWill, kBinary));
  EXPECT_EQ(agreed.wire, "");
  EXPECT_EQ(agreed.data, "");
  struct Case {
    const char* name;
    std::string request, answer;
  } cases[] = {
      {"window size agreed", Cmd(kWill, kNaws), Cmd(kDo, kNaws)},
      {"window size confirmed again", Cmd(kWill, kNaws), ""},
      {"terminal type refused", Cmd(kDo, kTtype), Cmd(kWont, kTtype)},
      {"line mode refused", Cmd(kWill, kLinemode), Cmd(kDont, kLinemode)},
      {"peer's echo refused", Cmd(kWill, kEcho), Cmd(kDont, kEcho)},
      {"echo switched off", Cmd(kDont, kEcho), Cmd(kWont, kEcho)},
      {"echo off confirmed again", Cmd(kDont, kEcho), ""},
      {"echo asked for again", Cmd(kDo, kEcho), Cmd(kWill, kEcho)},
      {"peer suppresses go-ahead", Cmd(kWill, kSga), Cmd(kDo, kSga)},
  };
  for (const Case& c : cases) {
    Received r = Feed(codec, c.request);
    EXPECT_EQ(r.wire, c.answer) << c.name;
    EXPECT_EQ(r.data, "") << c.name;
  }
}

// Commands and subnegotiations leave the data whole wherever the reads
// split them; IAC IAC is the byte 0xFF, CR NUL and CR LF stay as they are,
// and Erase Character is a BS.
TEST(TelnetCodecTest, CommandsLeaveTheDataInAnySplit) {
  const std::string stream =
      "ab" + std::string{kIac, kNop} + "cx" + std::string{kIac, kEc} +
      std::string{kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe} + "d" +
      std::string{kIac, kIac} + "e\r" + std::string(1, '\0') + "f\r\n" +
      Cmd(kDo, kSga) + std::string{kIac, kSb, kTtype, 0, 'x', kIac, kSe} + "g";
  const std::string data =
      "abcx\bd\xFF"
      "e\r" +
      std::string(1, '\0') + "f\r\ng";
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    TelnetCodec codec;
    Received first = Feed(codec, stream.substr(0, split));
    Received second = Feed(codec, stream.substr(split));
    EXPECT_EQ(first.data + second.data, data) << split;
    ASSERT_TRUE(codec.windowSize().has_value()) << split;
    EXPECT_EQ(*codec.windowSize(), (WindowSize{80, 24})) << split;
  }
  TelnetCodec bytewise;
  std::string got;
  for (char c : stream) got += Feed(bytewise, std::string(1, c)).data;
  EXPECT_EQ(got, data);
  // A window 255 wide carries IAC IAC inside the subnegotiation.
  TelnetCodec wide;
  Feed(wide, std::string{kIac, kSb, kNaws, 0, kIac, kIac, 0, 25, kIac, kSe});
  EXPECT_EQ(wide.windowSize(), (WindowSize{255, 25}));
}

TEST(TelnetCodecTest, SentDataDoublesEveryFF) {
  TelnetCodec codec;
  const std::string data =
      "a\xFF\xFF"
      "b\r\n";
  std::string wire;
  codec.Send(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
             wire);
  EXPECT_EQ(wire,
            "a\xFF\xFF\xFF\xFF"
            "b\r\n");
}

}  // namespace
}  // namespace murivane::doorkit
