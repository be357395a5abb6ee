#pragma once

// AX.25 UI frames as the node's AXIP port carries them: one frame a UDP datagram, from the
// destination address on, no flags, the CRC-16/X.25 frame check sequence last, low byte first.
// And as a KISS port carries them, to and from a TNC: the frame without its check sequence,
// between FEND bytes after a data command byte, with FEND and FESC escaped.

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Ax25Address {
  std::string call;       // with any -SSID
  bool repeated = false;  // the H bit: a digipeater has sent the frame on
};

struct UiFrame {
  Ax25Address destination, source;
  std::vector<Ax25Address> via;
  unsigned control = 0x03;  // UI
  unsigned pid = 0xf0;      // no layer 3
  std::string info;
  bool fcs_good = true;
};

// CRC-16/X.25 over `bytes`.
std::uint16_t ax25_fcs(const std::string& bytes);
// The datagram for `frame`, with a good frame check sequence.
std::string encode(const UiFrame& frame);
// Reads a datagram, a UI frame or a link's frame without PID or text (its control tells); false
// when it is too short or its addresses are no AX.25 addresses.
bool decode(const std::string& datagram, UiFrame& frame);

// The KISS frame for `frame`, data on TNC port 0.
std::string kiss_encode(const UiFrame& frame);
// The data frames among KISS bytes, each read as a frame; commands other than data are skipped.
// A frame whose addresses are no AX.25 addresses comes back with empty addresses.
std::vector<UiFrame> kiss_decode(const std::string& bytes);

}  // namespace test
