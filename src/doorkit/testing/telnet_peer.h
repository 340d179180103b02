// The caller's side of a telnet connection, written small and apart from
// the door's libtelnet codec so that each checks the other. It takes the
// commands out of what the door sends, answers each request once as a
// willing client would (DO for the door's ECHO, SGA and BINARY, WILL
// BINARY, DONT and WONT for the rest), and doubles 0xFF in what the caller
// types.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murivane::doorkit::testing {

class TelnetPeer {
 public:
  // What the door sent: the data is returned, the commands are recorded
  // and answered.
  std::string Receive(std::string_view bytes);
  // The answers not yet sent.
  std::string TakeAnswers();
  // The commands received so far, as "WILL 1", "DO 0", "NOP", "SB 31 ...".
  const std::vector<std::string>& commands() const { return commands_; }
  // A request of the client's own (WILL or DO an option): its bytes, to be
  // sent; the door's confirmation is then not answered.
  std::string Request(std::uint8_t verb, std::uint8_t option);
  // What the caller types, in the protocol's form.
  static std::string Encode(std::string_view data);

 private:
  void Command(std::uint8_t verb, std::uint8_t option);

  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::string sub_;
  std::string answers_;
  std::vector<std::string> commands_;
  std::set<std::pair<std::uint8_t, std::uint8_t>> answered_;
  std::set<std::pair<std::uint8_t, std::uint8_t>> requested_;
};

}  // namespace murivane::doorkit::testing
