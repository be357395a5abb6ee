#include "beacon/beacon.h"

#include "app/console.h"
#include "node/socket.h"
#include "node/wire.h"

void send_beacon(const char* station_list, const station_settings& s, Socket& link,
                 Console& console) {
  const WireLine command = unproto_line(s);
  link.send(command.view());
  console.echo(command.view());
  link.pause(1);
  const WireLine text = text_line(station_list);
  link.send(text.view());
  console.echo(text.view());
}
