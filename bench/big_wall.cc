#include "big_wall.h"

#include <algorithm>
#include <random>
#include <vector>

#include "store/file_names.h"
#include "store/shared_file.h"
#include "store/transaction.h"

namespace murivane::bench {
namespace {

constexpr int kUsers = 10000;
constexpr int kLinesPerPost = 20;
constexpr int kTotalLines = 32767;

}  // namespace

void GenerateBigWall(const std::filesystem::path& dir, base::Clock& clock,
                     int livePosts) {
  std::filesystem::create_directories(dir);
  store::DataDir data(dir, clock);
  store::StoredDate today = store::Today(clock);
  std::vector<store::UserRecord> users(kUsers);
  for (std::size_t i = 0; i < users.size(); ++i) {
    users[i].name = "Caller number " + std::to_string(i + 1);
    users[i].signature = users[i].name;
    users[i].signatureColours = "\x0E";
    users[i].lastOn = today;
  }
  std::mt19937 random(7);
  std::vector<store::PostHeader> posts;
  std::vector<store::PostLine> lines;
  while (lines.size() + kLinesPerPost <= kTotalLines) {
    store::PostHeader h;
    h.author = static_cast<std::int16_t>(1 + random() % kUsers);
    h.date = today;
    h.firstLine = static_cast<std::int16_t>(lines.size() + 1);
    for (int k = 0; k < kLinesPerPost; ++k) {
      std::string text(72, static_cast<char>('A' + k));
      std::string colours(text.size(), '\xFF');
      for (std::size_t c = 0; c < colours.size(); c += 6)
        colours[c] =
            static_cast<char>(1 + (c + static_cast<std::size_t>(k)) % 15);
      lines.push_back({text, colours});
    }
    h.lastLine = static_cast<std::int16_t>(lines.size());
    posts.push_back(h);
  }
  while (lines.size() < kTotalLines) lines.push_back({"x", "\x07"});
  if (livePosts < static_cast<int>(posts.size())) {
    std::shuffle(posts.begin(), posts.end(), random);
    posts.resize(static_cast<std::size_t>(livePosts));
    std::sort(posts.begin(), posts.end(),
              [](auto& a, auto& b) { return a.firstLine < b.firstLine; });
  }
  store::ReplaceFile(data, store::kUsers, store::names::kUsers, users);
  store::ReplaceFile(data, store::kPosts, store::names::kMsgs, posts);
  store::ReplaceFile(data, store::kPosts, store::names::kMsgTxt, lines);
  store::ReplaceFile(
      data, store::kSettings, store::names::kSysInfo,
      std::vector<store::SystemSettings>{store::NewSettings(today)});
}

}  // namespace murivane::bench
