#include "wall/screen/session_setup.h"

#include <string>

#include "base/directories.h"
#include "base/program_info.h"
#include "store/file_names.h"

namespace murivane::wall {

void SetUpDoorSession(doorkit::DoorSession& s) {
  s.keypadEditing = false;
  s.biosVideo = false;
  s.ProgramTitle = base::ReleaseTitle();
  s.timeLimit = kDoorTimeLimit;
  s.statusRows = 1;
}

void MakeWorkDirectories(const std::filesystem::path& dir) {
  base::MakeSubdirectory(dir, store::names::kInfiles);
  base::MakeSubdirectory(dir, store::names::kOutfiles);
}

store::NodeId SessionNode(const doorkit::DoorSession& s) {
  if (s.localMode) return 0;
  // On standard input and output every node names the same port.
  if (s.fossilMode) return static_cast<store::NodeId>(s.nodeNumber);
  return static_cast<store::NodeId>(s.portIndex + 1);
}

}  // namespace murivane::wall
