// The example set-up shipped for binkd: murlink's IBBS.CFG and ROUTE.CFG
// and binkd's configuration must name the same outbound, inbound, address
// and nodes, or a sysop who copies them gets mail that never moves.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/text_file.h"
#include "mailer/fido_address.h"
#include "mailer/handler_config.h"
#include "mailer/route_config.h"

namespace murivane::mailer {
namespace {

const std::filesystem::path kExamples = MURIV_EXAMPLES_DIR;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// binkd's lines by keyword, each as its words (comments left out).
std::multimap<std::string, std::vector<std::string>> BinkdLines(
    const std::string& text) {
  std::multimap<std::string, std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines.emplace(w[0], std::vector(w.begin() + 1, w.end()));
  }
  return lines;
}

TEST(ShippedExamplesTest, BinkdConfigurationMatchesIbbsAndRoute) {
  const HandlerConfig config = ParseHandlerConfig(Read(kExamples / "IBBS.CFG"));
  EXPECT_EQ(config.mailer, MailerKind::kBinkd);
  const auto binkd = BinkdLines(Read(kExamples / "binkd.cfg"));

  ASSERT_EQ(binkd.count("domain"), 1u);
  const std::vector<std::string>& domain = binkd.find("domain")->second;
  ASSERT_EQ(domain.size(), 3u);  // name, outbound, zone
  EXPECT_EQ(domain[1] + "/", config.netmailPath);
  const std::optional<FidoAddress> own = SplitAddress(config.ownAddress);
  ASSERT_TRUE(own.has_value()) << config.ownAddress;
  EXPECT_EQ(domain[2], std::to_string(own->zone));
  ASSERT_EQ(binkd.count("address"), 1u);
  EXPECT_EQ(binkd.find("address")->second,
            std::vector<std::string>{config.ownAddress + "@" + domain[0]});
  ASSERT_EQ(binkd.count("inbound"), 1u);
  EXPECT_EQ(binkd.find("inbound")->second.at(0) + "/", config.inboundPath);

  // Every destination is a node of binkd's, with a password, so that its
  // packets land in the inbound murlink IN reads.
  std::istringstream route(Read(kExamples / "ROUTE.CFG"));
  int destinations = 0;
  for (std::string line; std::getline(route, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<Destination> d = ParseRouteLine(line);
    if (!d) continue;
    ++destinations;
    bool found = false;
    for (auto [at, end] = binkd.equal_range("node"); at != end; ++at)
      if (at->second.at(0) == d->address + "@" + domain[0]) {
        found = true;
        EXPECT_EQ(at->second.size(), 3u) << "address, host, password";
      }
    EXPECT_TRUE(found) << d->address;
  }
  EXPECT_GE(destinations, 1);
}

// The file murlink's set-up dialogue writes is the shipped example, comment
// block and all, when given the example's answers.
TEST(ShippedExamplesTest, DialogueWritesIbbsCfgAsTheExampleHasIt) {
  const std::string example = Read(kExamples / "IBBS.CFG");
  const std::vector<std::string> lines = base::SplitTextLines(example);
  ASSERT_GE(lines.size(), 6u);
  HandlerConfig answers;
  answers.systemName = lines[0];
  answers.ownAddress = lines[1];
  answers.netmailPath = lines[2];
  answers.inboundPath = lines[3];
  answers.packetExtension = lines[4];
  answers.mailerName = lines[5];
  EXPECT_EQ(FormatHandlerConfig(answers), example);
}

}  // namespace
}  // namespace murivane::mailer
