// Scratch files: what murlink writes under a name no other program looks
// at before it puts it in place (an archive, a received packet's files, a
// netmail message, a busy flag). They are named ".murlink-" and six
// characters of mkstemp's, and locked while they live, so that the next run
// can tell the scratch file of a run that was killed from one still being
// written.
#pragma once

#include <filesystem>

#include "base/file.h"

namespace murivane::mailer {

// A scratch file beside its target; removed when destroyed unless moved.
class ScratchFile {
 public:
  explicit ScratchFile(const std::filesystem::path& beside);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool isOpen() const { return file_.isOpen(); }
  int fd() const { return file_.fd(); }
  base::File& file() { return file_; }
  // Renames the file to `target`; 0 or errno. The lock is held until the
  // scratch name is gone.
  int MoveTo(const std::filesystem::path& target);
  // Gives the file the name `target` too, unless something has that name
  // already (EEXIST); 0 or errno. The scratch name goes with the object.
  int LinkTo(const std::filesystem::path& target);

 private:
  base::File file_;
  std::filesystem::path path_;
};

// Removes the scratch files that runs killed while writing left in `dir`:
// those whose lock can be taken. A live run holds its own locked from the
// moment after it is made; murlink's runs of one door directory exclude each
// other (the run lock), so none of them is at that moment while this runs.
void RemoveScratchLeftovers(const std::filesystem::path& dir);

}  // namespace murivane::mailer
