// Which lock slot of Wall.Lck covers which data file.
#pragma once

#include <optional>
#include <string_view>

#include "store/file_names.h"
#include "store/wall_lock.h"

namespace murivane::store {

struct DataFile {
  Resource resource;
  std::string_view name;
};

inline constexpr DataFile kDataFiles[] = {
    {kSettings, names::kSysInfo}, {kUsers, names::kUsers},
    {kPosts, names::kMsgs},       {kPosts, names::kMsgTxt},
    {kPosts, names::kEdits},      {kSignatures, names::kSig},
    {kDupes, names::kDupe},       {kQueue, names::kOutMsgTxt},
    {kQueue, names::kOutMsgs},    {kQueue, names::kOutUsers},
    {kQueue, names::kOutDupe},    {kQueue, names::kOutSig},
    {kQueue, names::kOutSenders}, {kQueue, names::kPackedQueue},
    {kInuse, names::kInuse},
};

// The resource of a file named as above (in any case); none for others.
std::optional<Resource> ResourceOfFile(std::string_view name);

}  // namespace murivane::store
