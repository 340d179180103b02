#include "export/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "testing/temp_dir.h"

namespace murivane::exporter {
namespace {

namespace fs = std::filesystem;

// What exporters killed while writing leave beside an output, and what the
// next one writing it clears away: only a temporary file that nobody holds
// and that has stood still for a while.
TEST(AtomicFileTest, TheNextWriterClearsWhatAKilledOneLeft) {
  testing::TempDir tmp;
  const fs::path out = tmp / "wall.html";
  const auto old = fs::file_time_type::clock::now() - AtomicFile::kLeftAfter -
                   std::chrono::minutes(1);
  auto leave = [&](const std::string& name, bool aged) {
    testing::WriteText(tmp / name, "half a page");
    if (aged) fs::last_write_time(tmp / name, old);
  };
  leave("wall.html.Ab12Cd", true);   // left behind: goes
  leave("wall.html.Held01", true);   // another exporter writes it
  leave("wall.html.Fresh1", false);  // just made, not locked yet
  leave("wall.html.bak", true);      // not a temporary file of ours
  leave("other.htm.Ab12Cd", true);   // another output's
  auto [held, r] = base::File::Open(tmp / "wall.html.Held01", O_RDWR);
  ASSERT_EQ(r, 0);
  ASSERT_EQ(held.TryLock(), 0);

  AtomicFile page(out);
  page.Write("whole");
  page.Commit();

  const std::vector<std::uint8_t> bytes = testing::ReadBytes(out);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "whole");
  EXPECT_FALSE(fs::exists(tmp / "wall.html.Ab12Cd"));
  for (const char* kept : {"wall.html.Held01", "wall.html.Fresh1",
                           "wall.html.bak", "other.htm.Ab12Cd"})
    EXPECT_TRUE(fs::exists(tmp / kept)) << kept;
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path()))
    ++entries;
  EXPECT_EQ(entries, 5);  // the output and the four kept
}

}  // namespace
}  // namespace murivane::exporter
