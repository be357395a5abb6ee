#include "node/exchange.h"

#include <arpa/inet.h>

#include <array>
#include <string_view>

#include "beacon/heard_list.h"
#include "console/console.h"
#include "settings/settings.h"
#include "system/ipv4.h"
#include "system/socket.h"
#include "text/ascii.h"
#include "text/wire_line.h"

WireLine login_line(std::string_view text) {
  WireLine line;
  line << text << "\r\n";
  return line;
}

WireLine heard_request(const station_settings& s) {
  WireLine line;
  line << "mhv " << text_of(s.MHPORT) << "\r\n";
  return line;
}

std::string_view reply_text(std::string_view received) {
  const std::string_view read = part(received, 0, kReplySize);
  // Without a zero byte find gives npos, which part cuts down to the whole text.
  return part(read, 0, read.find('\0'));
}

WireLine script_line(ScriptLine line, const station_settings& s) {
  switch (line) {
    case ScriptLine::user:
      return login_line(text_of(s.USERNAME));
    case ScriptLine::password:
      return login_line(text_of(s.PASSWD));
    case ScriptLine::heard_request:
      break;
  }
  return heard_request(s);
}

std::uint32_t node_address(const station_settings& s) {
  return ipv4_from_text(s.TELNETIP.data());
}

std::uint16_t node_port(const station_settings& s) {
  // The cast keeps the low 16 bits, so "65537" gives port 1.
  return static_cast<std::uint16_t>(
      static_cast<std::uint32_t>(parse_number(text_of(s.TELNETPORT))));
}

int send_heard(const station_settings& s, SystemInterface& system, Console& console) {
  Socket link(system);
  if (!link.is_open()) {
    console.no_socket();
    return 1;
  }
  console.socket_created();

  // An address inet_addr refuses becomes 255.255.255.255, and the connect fails like any other.
  if (const int error = link.connect(node_address(s), htons(node_port(s)))) {
    console.connect_failed(error);
    return 1;
  }
  link.set_nonblocking();
  console.connected();

  // The node is driven by time, not by its prompts.
  link.pause(kLoginPause);
  for (const ScriptStep& step : kScript) {
    link.send(script_line(step.line, s).view());
    link.pause(step.pause);
  }

  std::array<char, kReplySize> reply;
  const std::size_t got = link.receive(reply.data(), reply.size(), kReplyWaitMs);
  return read_heard(reply_text(std::string_view(reply.data(), got)), s, link, console);
}
