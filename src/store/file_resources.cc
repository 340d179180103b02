#include "store/file_resources.h"

#include "base/upper_case.h"

namespace murivane::store {

std::optional<Resource> ResourceOfFile(std::string_view name) {
  const std::string wanted = base::UpperCase(name);
  for (const DataFile& f : kDataFiles)
    if (base::UpperCase(f.name) == wanted) return f.resource;
  return std::nullopt;
}

}  // namespace murivane::store
