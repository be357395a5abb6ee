/*
 * Turns frames into bytes and back in two framings built on one body of addresses, control byte,
 * PID and text. encode lays out that body and appends its check sequence; decode takes it apart
 * and reports a wrong sequence in fcs_good instead of failing. The KISS pair reuses both:
 * kiss_encode drops the two bytes encode added, and kiss_decode computes them afresh, so fcs_good
 * says nothing about a KISS frame.
 */
#include "ax25.h"

namespace test {

namespace {

constexpr std::size_t kAddressSize = 7;

// Six characters shifted left by one, then the SSID byte: reserved bits set, the H or C bit on top,
// the end-of-address bit at the bottom.
std::string address(const Ax25Address& a, bool high_bit, bool last) {
  const std::size_t dash = a.call.find('-');
  std::string call = a.call.substr(0, dash);
  // Digits must follow a dash, as std::stoi throws otherwise, and the value must be 0 to 15 to fit
  // its four bits in the last byte.
  const int ssid = dash == std::string::npos ? 0 : std::stoi(a.call.substr(dash + 1));
  call.resize(6, ' ');
  std::string out;
  for (const char c : call) out += static_cast<char>(c << 1);
  // M0XYZ-3 as the last address, high bit clear, gives 0x60 | 0x06 | 0x01 = 0x67.
  out += static_cast<char>(0x60 | (ssid << 1) | (high_bit ? 0x80 : 0) | (last ? 1 : 0));
  return out;
}

// Needs seven bytes from `at` on, which decode checks before it calls.
bool read_address(const std::string& bytes, std::size_t at, Ax25Address& a, bool& last) {
  std::string call;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto c = static_cast<unsigned char>(bytes[at + i]);
    // Bit 0 ends the address field, so it may be set only in the SSID byte.
    if ((c & 1) != 0) return false;
    if (c != (' ' << 1)) call += static_cast<char>(c >> 1);
  }
  const auto ssid_byte = static_cast<unsigned char>(bytes[at + 6]);
  const int ssid = (ssid_byte >> 1) & 0x0f;
  a.call = ssid == 0 ? call : call + "-" + std::to_string(ssid);
  a.repeated = (ssid_byte & 0x80) != 0;
  last = (ssid_byte & 1) != 0;
  return !call.empty();
}

}  // namespace

std::uint16_t ax25_fcs(const std::string& bytes) {
  std::uint16_t fcs = 0xffff;
  for (const char byte : bytes) {
    fcs ^= static_cast<unsigned char>(byte);
    // Bits go in lowest first, so the polynomial 0x1021 stands here reversed, as 0x8408.
    for (int bit = 0; bit < 8; ++bit) fcs = (fcs & 1) ? (fcs >> 1) ^ 0x8408 : fcs >> 1;
  }
  return static_cast<std::uint16_t>(fcs ^ 0xffff);
}

std::string encode(const UiFrame& frame) {
  // A frame sent as a command: C bit set in the destination, clear in the source.
  std::string out =
      address(frame.destination, true, false) + address(frame.source, false, frame.via.empty());
  for (std::size_t i = 0; i < frame.via.size(); ++i) {
    out += address(frame.via[i], frame.via[i].repeated, i + 1 == frame.via.size());
  }
  out += static_cast<char>(frame.control);
  out += static_cast<char>(frame.pid);
  out += frame.info;
  const std::uint16_t fcs = ax25_fcs(out);
  out += static_cast<char>(fcs & 0xff);
  out += static_cast<char>(fcs >> 8);
  return out;
}

bool decode(const std::string& datagram, UiFrame& frame) {
  frame = UiFrame{};
  // Two addresses, a control byte and the check sequence: 17 bytes at least, which keeps both
  // fixed address reads in range.
  if (datagram.size() < 2 * kAddressSize + 3) return false;
  const std::string body = datagram.substr(0, datagram.size() - 2);
  const auto low = static_cast<unsigned char>(datagram[datagram.size() - 2]);
  const auto high = static_cast<unsigned char>(datagram[datagram.size() - 1]);
  frame.fcs_good = ax25_fcs(body) == (low | (high << 8));

  bool last = false;
  if (!read_address(body, 0, frame.destination, last) || last) return false;
  if (!read_address(body, kAddressSize, frame.source, last)) return false;
  frame.destination.repeated = frame.source.repeated = false;  // C bits, not H bits
  std::size_t at = 2 * kAddressSize;
  while (!last) {
    // A ninth digipeater is refused, as is an address that would run past the body.
    if (at + kAddressSize > body.size() || frame.via.size() == 8) return false;
    Ax25Address digi;
    if (!read_address(body, at, digi, last)) return false;
    frame.via.push_back(digi);
    at += kAddressSize;
  }
  if (at + 1 > body.size()) return false;
  frame.control = static_cast<unsigned char>(body[at]);
  // A link's frames (a connect request, its end) carry no PID and no text.
  if (at + 1 == body.size()) {
    frame.pid = 0;
    // With the poll/final bit 0x10 masked out, 0x03 and 0x13 both count as UI and are refused
    // without a PID; 0x3f becomes 0x2f and passes.
    return (frame.control & ~0x10u) != 0x03u;
  }
  frame.pid = static_cast<unsigned char>(body[at + 1]);
  frame.info = body.substr(at + 2);
  return true;
}

namespace {

constexpr char kFend = '\xc0', kFesc = '\xdb', kTfend = '\xdc', kTfesc = '\xdd';

}  // namespace

std::string kiss_encode(const UiFrame& frame) {
  const std::string datagram = encode(frame);
  std::string out(1, kFend);
  out += '\0';
  for (std::size_t i = 0; i + 2 < datagram.size(); ++i) {
    const char c = datagram[i];
    // A 0xc0 in the data leaves as 0xdb 0xdc, so a bare FEND is always a frame boundary.
    if (c == kFend) {
      out += kFesc;
      out += kTfend;
    } else if (c == kFesc) {
      out += kFesc;
      out += kTfesc;
    } else {
      out += c;
    }
  }
  out += kFend;
  return out;
}

std::vector<UiFrame> kiss_decode(const std::string& bytes) {
  std::vector<UiFrame> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = bytes.find_first_not_of(kFend, at);
    if (start == std::string::npos) break;
    std::size_t end = bytes.find(kFend, start);
    // A last frame without its closing FEND is still read.
    if (end == std::string::npos) end = bytes.size();
    at = end;
    // The low nibble of the command byte is the command: 0 is data.
    if ((bytes[start] & 0x0f) != 0) continue;
    std::string body;
    for (std::size_t i = start + 1; i < end; ++i) {
      if (bytes[i] == kFesc && i + 1 < end) {
        body += bytes[++i] == kTfend ? kFend : kFesc;
      } else {
        body += bytes[i];
      }
    }
    const std::uint16_t fcs = ax25_fcs(body);
    body += static_cast<char>(fcs & 0xff);
    body += static_cast<char>(fcs >> 8);
    UiFrame frame;
    // decode may have filled some fields before it failed, so they are cleared.
    if (!decode(body, frame)) frame = UiFrame{};
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace test
