// Cuts arbitrary bytes into the wall's data files and runs a session over
// them: start (with daily maintenance due), a deletion, compaction and end.
// Damaged files may end the program with an exit code or a run-time error,
// never with a crash.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/manual_clock.h"
#include "scratch_dir.h"
#include "store/file_names.h"
#include "store/wall_data.h"

using namespace murivane;
namespace fs = std::filesystem;

namespace {

const fuzzing::ScratchDir& WorkDir() {
  static const fuzzing::ScratchDir dir("wall");
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  WorkDir().Empty();
  const fs::path& dir = WorkDir().path;
  // Four length bytes choose how the input is shared out between the files.
  static const char* const kFiles[] = {"SysInfo.Dat", "Users.Dat", "Msgs.Dat",
                                       "MsgTxt.Dat", "Dupe.Dat"};
  std::size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    std::size_t want =
        i < 4 && at < size ? data[at++] * (i == 3 ? 162u : 19u) : size;
    std::size_t take = std::min(want, size - at);
    std::ofstream(dir / kFiles[i], std::ios::binary)
        .write(reinterpret_cast<const char*>(data + at),
               static_cast<std::streamsize>(take));
    at += take;
  }
  base::ManualClock clock({2030, 6, 1, 0, 0});
  store::DataDir files(dir, clock);
  store::WallData wall(files);
  try {
    wall.StartSession(0);
    wall.FindOrAddUser("Fuzz Caller");
    if (wall.postCount() > 0) wall.DeletePost(1);
    if (wall.userCount() > 1) wall.DeleteUser(2);
    wall.CompactPosts();
    wall.EndSession();
  } catch (const base::ProgramExit&) {
  } catch (const base::RunTimeError&) {
  }
  return 0;
}
