// Cuts arbitrary bytes into the five files of an unpacked packet and merges
// them into a wall that already holds a user, a post and fingerprints, as a
// hub. Damaged records may end the merge of the packet, never crash it or
// damage the wall.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/manual_clock.h"
#include "mailer/handler_data.h"
#include "mailer/merge.h"
#include "mailer/testing/stream_console.h"
#include "scratch_dir.h"
#include "store/records.h"

using namespace murivane;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const fuzzing::ScratchDir scratch("merge");
  const fs::path& dir = scratch.path;
  scratch.Empty();
  fs::create_directories(dir / "Infiles");
  fs::create_directories(dir / "Outfiles");

  // The local wall: one user, one post of one line, two fingerprints.
  store::UserRecord user;
  user.name = "Local";
  std::uint8_t rec[store::kUserRecordSize] = {};
  store::Encode(user, rec);
  Write(dir / "Users.Dat", rec, sizeof rec);
  std::uint8_t line[store::kPostLineSize] = {};
  store::Encode(store::PostLine{"hi", "\x07\x07"}, line);
  Write(dir / "MsgTxt.Dat", line, sizeof line);
  store::PostHeader h;
  h.author = 1;
  h.firstLine = h.lastLine = 1;
  std::uint8_t header[store::kPostHeaderSize] = {};
  store::Encode(h, header);
  Write(dir / "Msgs.Dat", header, sizeof header);
  const std::uint8_t dupes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  Write(dir / "Dupe.Dat", dupes, sizeof dupes);

  // Four length bytes share the input out between the packet's files.
  static const char* const kFiles[] = {"Users.Dat", "Msgs.Dat", "Dupe.Dat",
                                       "SIG.DAT", "MsgTxt.Dat"};
  static const std::size_t kUnits[] = {109, 19, 4, 74};
  std::size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    std::size_t want = size;
    if (i < 4 && at < size) {
      std::uint8_t b = data[at++];
      want = b % 8 * kUnits[i] + (b >> 6);  // sometimes a partial record
    }
    std::size_t take = std::min(want, size - at);
    Write(dir / "Infiles" / kFiles[i], data + at, take);
    at += take;
  }

  base::ManualClock clock({2030, 6, 1, 0, 0});
  std::istringstream in;
  std::ostringstream out;
  mailer::StreamConsole console(in, out, clock, {});
  store::DataDir files(dir, clock);
  store::WallData wall(files);
  mailer::MergeState state;
  state.isHub = true;
  try {
    mailer::LoadHandlerData(wall);
    mailer::MergeInbound(wall, console, state);
  } catch (const base::ProgramExit&) {
  } catch (const base::RunTimeError&) {
  }
  // Every post on the wall points at lines that are there.
  std::uint64_t lines =
      fs::file_size(dir / "MsgTxt.Dat") / store::kPostLineSize;
  for (const store::PostHeader& p : wall.posts)
    if (p.firstLine < 1 || p.lastLine < p.firstLine ||
        static_cast<std::uint64_t>(p.lastLine) > lines)
      __builtin_trap();
  return 0;
}
