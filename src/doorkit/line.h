// The caller's line: a receive ring and a transmit ring between the program
// and a device, and a pump that moves bytes between them. The pump runs
// whenever the program sends or waits and never blocks; waits block in
// poll(2) on the descriptors the line names.
//
// A line may carry the telnet protocol (telnet_codec.h): then what is read
// goes through the protocol before it reaches the receive ring, and what
// leaves the transmit ring is put into the protocol's form on its way to
// the device. The rings hold only the caller's and the door's own bytes.
//
// Carrier: the line has not hung up (end of file, EIO, EPIPE, a reset, a
// telnet stream that can no longer be understood) and, on a serial device,
// the modem reports carrier detect.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "doorkit/byte_ring.h"
#include "doorkit/posix_guards.h"
#include "doorkit/telnet_codec.h"

namespace murivane::doorkit {

class Line {
 public:
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  ByteRing& rx() { return rx_; }
  ByteRing& tx() { return tx_; }

  // Reads what the device holds into the receive ring (bytes that find the
  // ring full are dropped and counted as an overrun) and writes what the
  // transmit ring holds, as far as the device takes it without waiting.
  void Pump();
  bool CarrierPresent();
  void PurgeInput();
  void PurgeOutput();

  // The descriptors a wait watches: input always, output while the
  // transmit ring holds bytes.
  void AddPollFds(std::vector<pollfd>& fds) const;
  // The longest a wait may block before the carrier must be looked at
  // again (a modem's carrier line raises no event), or -1.
  virtual int carrierPollMs() const { return -1; }
  bool overrun() const { return overrun_; }
  bool hungUp() const { return hungUp_; }
  // Bytes are still on their way to the device.
  bool outputPending() const {
    return !tx_.empty() || wireSent_ < wire_.size();
  }
  // The telnet protocol on the line, if it carries it.
  const TelnetCodec* telnet() const { return telnet_.get(); }

 protected:
  // With `telnet` the line speaks the telnet protocol and makes its offers
  // at once.
  Line(int inFd, int outFd, bool telnet = false);
  virtual bool ModemCarrier() { return true; }
  virtual void DiscardDeviceInput();
  virtual void DiscardDeviceOutput() {}
  int inFd() const { return in_; }

 private:
  void ReadIn();
  void Received(const std::uint8_t* bytes, std::size_t size);
  void WriteOut();
  // Writes what the device takes without waiting; false when it took
  // nothing (or the line hung up).
  bool WriteSome(const std::uint8_t* bytes, std::size_t size,
                 std::size_t& written);

  int in_;
  int out_;
  ByteRing rx_;
  ByteRing tx_;
  std::unique_ptr<TelnetCodec> telnet_;
  // Bytes in the device's form (telnet), waiting for the device.
  std::string wire_;
  std::size_t wireSent_ = 0;
  bool hungUp_ = false;
  bool overrun_ = false;
};

// The caller on descriptors the BBS handed over (standard input and output,
// a socket, a pipe or a pseudo-terminal), with or without the telnet
// protocol. A terminal is put into raw mode for the call and given back as
// it was.
class StreamLine final : public Line {
 public:
  StreamLine(int inFd, int outFd, bool telnet = false);
  ~StreamLine() override = default;

 private:
  std::optional<RawTerminal> raw_;
  std::optional<NonBlocking> inFlags_;
  std::optional<NonBlocking> outFlags_;
};

// A serial device through termios. The line speed and character format
// stay as the BBS left them; the device goes into raw mode, DTR is raised at
// open and dropped at close.
class SerialLine final : public Line {
 public:
  // Opens `device`; nullptr when it cannot be opened.
  static std::unique_ptr<SerialLine> Open(const std::string& device);
  // Takes over a serial line the BBS handed over open (DOOR32.SYS): its
  // modem lines are left as the BBS set them, before and after. nullptr
  // when `fd` is no terminal.
  static std::unique_ptr<SerialLine> Adopt(int fd);
  ~SerialLine() override;
  int carrierPollMs() const override { return hasModemLines_ ? 1000 : -1; }

 private:
  // An adopted line keeps its modem lines and gets its flags back.
  SerialLine(base::File file, bool adopted);
  bool ModemCarrier() override;
  void DiscardDeviceInput() override;
  void DiscardDeviceOutput() override;

  base::File file_;
  std::optional<NonBlocking> adoptedFlags_;
  std::optional<RawTerminal> raw_;
  bool hasModemLines_ = false;
  bool ownsDtr_ = false;  // raised at open, dropped at close
};

// The device of port index 0..7 (COM1 = /dev/ttyS0), or the device named
// by MURIV_COM<n> (for example MURIV_COM1=/dev/ttyUSB0) in the environment.
std::string SerialDeviceName(int portIndex);

}  // namespace murivane::doorkit
