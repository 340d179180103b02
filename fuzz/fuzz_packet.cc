// Takes arbitrary bytes as a received packet: unpacks it into Infiles and
// merges it into a small wall, as murlink IN does. A hostile or damaged
// packet may be refused or end the program with an exit code, never crash
// or write outside the door directory.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/manual_clock.h"
#include "mailer/archive.h"
#include "mailer/handler_data.h"
#include "mailer/merge.h"
#include "mailer/testing/stream_console.h"
#include "scratch_dir.h"

using namespace murivane;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const fuzzing::ScratchDir scratch("packet");
  const fs::path& dir = scratch.path;
  scratch.Empty();
  fs::create_directories(dir / "Infiles");
  fs::create_directories(dir / "Outfiles");
  std::ofstream(dir / "packet.MRV", std::ios::binary)
      .write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
  mailer::UnpackResult r =
      mailer::UnpackPacket(dir / "packet.MRV", dir / "Infiles",
                           mailer::kPacketFiles, {1 << 20, 4 << 20, 64});
  if (r.code != mailer::kUnpackOk) return 0;

  base::ManualClock clock({2030, 6, 1, 0, 0});
  std::istringstream in;
  std::ostringstream out;
  mailer::StreamConsole console(in, out, clock, {});
  store::DataDir files(dir, clock);
  store::WallData wall(files);
  mailer::MergeState state;
  state.isHub = size % 2 == 1;
  try {
    mailer::LoadHandlerData(wall);
    mailer::MergeInbound(wall, console, state);
  } catch (const base::ProgramExit&) {
  } catch (const base::RunTimeError&) {
  }
  return 0;
}
