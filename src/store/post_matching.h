// Following posts from one reading of the lists to the next. Meanwhile
// other programs may have deleted posts, keeping the order of the rest, and
// appended new ones behind them. A post is recognised by its date, origin
// and author's name, matched in order; two neighbouring posts alike in all
// three may be taken for each other, which moves a position by one post of
// that author at most.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "store/records.h"

namespace murivane::store {

struct PostKey {
  StoredDate date;
  NetAddress origin;
  std::string author;
  bool operator==(const PostKey&) const = default;
};

class PostMapping {
 public:
  PostMapping(std::span<const PostKey> before, std::span<const PostKey> after);

  // How many of the posts 1..last (a lastRead) are still there.
  int Last(int last) const;
  // Where something that began at post `first` begins now: at that post if
  // it is still there, else at the next one that is.
  int First(int first) const;

 private:
  std::vector<int> kept_;  // kept_[i]: posts among the first i still there
};

}  // namespace murivane::store
