#include "beacon/beacon.h"

#include "console/console.h"
#include "settings/settings.h"
#include "system/socket.h"
#include "text/wire_line.h"

// The node sends every text line after the unproto command as one UI frame; a lone CR ends the
// command.
WireLine unproto_path(const station_settings& s) {
  WireLine path;
  path << text_of(s.UI);
  if (has_digi(s)) path << " v " << text_of(s.DIGI);
  return path;
}

WireLine unproto_line(const station_settings& s) {
  WireLine line;
  line << kUnprotoCommand << text_of(s.MHPORT) << " " << unproto_path(s).view() << "\r";
  return line;
}

WireLine text_line(std::string_view station_list) {
  WireLine line;
  line << station_list << "\r\n";
  return line;
}

void send_beacon(const char* station_list, const station_settings& s, Socket& link,
                 Console& console) {
  const WireLine command = unproto_line(s);
  link.send(command.view());
  console.echo(command.view());
  link.pause(kBeaconPause);
  const WireLine text = text_line(station_list);
  link.send(text.view());
  console.echo(text.view());
}
