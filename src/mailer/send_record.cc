#include "mailer/send_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/text_file.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSent = " sent";

}  // namespace

SendRecord::SendRecord(const fs::path& outfiles)
    : path_(outfiles / "TEMP.LST") {}

std::vector<MadePacket> SendRecord::Read() const {
  int result = base::kIoOk;
  std::optional<std::string> text = base::ReadWholeText(path_, result);
  if (!text) {
    if (result == base::kIoFileNotFound) return {};
    throw base::RunTimeError(result, "cannot read " + path_.string());
  }
  std::vector<MadePacket> made;
  std::size_t start = 0;
  // Only lines with their end are whole.
  for (std::size_t end; (end = text->find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string_view line(text->data() + start, end - start);
    MadePacket packet;
    if (line.ends_with(kSent)) {
      packet.announced = true;
      line.remove_suffix(kSent.size());
    }
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0 ||
        blank + 1 == line.size())
      continue;
    packet.name = line.substr(0, blank);
    packet.address = line.substr(blank + 1);
    auto listed =
        std::find_if(made.begin(), made.end(), [&](const MadePacket& m) {
          return m.name == packet.name && m.address == packet.address;
        });
    if (listed == made.end())
      made.push_back(packet);
    else
      listed->announced = listed->announced || packet.announced;
  }
  return made;
}

void SendRecord::Add(const MadePacket& packet) {
  const bool made = !fs::exists(path_);
  auto [file, r] = base::File::Open(path_, O_RDWR | O_CREAT | O_NOFOLLOW);
  std::uint64_t size = 0;
  if (r == base::kIoOk) r = file.Size(size);
  std::string line = packet.name + " " + packet.address +
                     (packet.announced ? std::string(kSent) : "") + "\n";
  if (r == base::kIoOk && size > 0) {
    // A line cut short by a power cut is ended first, so that it stays
    // apart from this one.
    std::uint8_t last = 0;
    r = file.ReadAt(size - 1, std::span(&last, 1));
    if (r == base::kIoOk && last != '\n') line.insert(0, "\n");
  }
  if (r == base::kIoOk)
    r = file.WriteAt(
        size, std::span(reinterpret_cast<const std::uint8_t*>(line.data()),
                        line.size()));
  if (r == base::kIoOk) r = file.SyncData();
  if (r == base::kIoOk && made) r = base::SyncDirectory(path_.parent_path());
  if (r != base::kIoOk)
    throw base::RunTimeError(r, "cannot write " + path_.string());
}

void SendRecord::Remove() {
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
    throw base::RunTimeError(base::IoResultFromErrno(errno),
                             "cannot erase " + path_.string());
}

}  // namespace murivane::mailer
