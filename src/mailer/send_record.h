// Outfiles/TEMP.LST: the packets made from Outfiles/TEMP.ZIP while it is
// sent. A line names a packet: its file name in Outfiles, a blank and the
// destination's address as ROUTE.CFG writes it; the same line with " sent"
// behind it says that the mailer was told of the packet.
//
// The first line is flushed before its packet is made, the second once the
// announcement is flushed. So after a run that was killed, lost its power
// or stopped at a destination it could not send to, every packet it made is
// listed, and the next OUT knows which destinations are done (those with a
// packet the mailer was told of, even when the mailer has sent it since)
// and which packets nothing names (they are removed, and their destinations
// get TEMP.ZIP again). The list goes after TEMP.ZIP; one found without
// TEMP.ZIP belongs to an archive that went out whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace murivane::mailer {

struct MadePacket {
  std::string name;     // in Outfiles
  std::string address;  // the destination, as ROUTE.CFG writes it
  bool announced = false;
  bool operator==(const MadePacket&) const = default;
};

class SendRecord {
 public:
  explicit SendRecord(const std::filesystem::path& outfiles);

  // The packets listed, in the order they were made; none when there is
  // no list. Lines that are not whole (a power cut during the last one)
  // are skipped.
  std::vector<MadePacket> Read() const;
  // Appends the packet's line (with " sent" when it is announced) and
  // flushes it, with the list's directory entry when the list is new. A
  // failure is a run-time error.
  void Add(const MadePacket& packet);
  // Removes the list; a failure is a run-time error.
  void Remove();

 private:
  std::filesystem::path path_;
};

}  // namespace murivane::mailer
